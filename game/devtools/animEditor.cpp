/*
 * Holds the list of curves open in the editor and turns edits of them into undo records. An edit
 * typically skips a change that has no effect, offers itself to the newest record for merging, and
 * otherwise pushes a new record whose constructor has already applied it. The open entries hold
 * points derived from their curve's segments, so whatever replaces segments has to rebuild the
 * points, which open_edited_curve also does for a curve already open. The selection and the edited
 * element are numbers within the current curve and are reset when another curve becomes current.
 */
#include "animEditor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "animEditorUndo.h"
#include "colorConvert.h"
#include "devtoolsConfig.h"
#include "misc/qy_paths.h"
#include "misc/qy_random.h"

DynArray<AnimEditorCurve> anim_editor_curves;
int anim_editor_cur_curve = -1;
int anim_editor_selection = -1;
int anim_editor_edited_element = -1;
bool show_anim_editor = false, pin_anim_editor = false;
AnimEditorView anim_editor_view;

namespace {

int find_entry(const ScalarCurve* curve) {
  for (int i = 0; i < anim_editor_curves.size(); i++)
    if (anim_editor_curves[i].curve == curve) return i;
  return -1;
}

void make_current(int at) {
  anim_editor_cur_curve = at;
  anim_editor_selection = anim_editor_edited_element = -1;
}

// The base cut so that base + suffix holds CURVE_NAME_MAX characters.
String fitted_name(const char* base, const char* suffix) {
  // The suffix is kept whole and the base gives way: a 255-character base with ".001" keeps its
  // first 251 characters.
  int room = CURVE_NAME_MAX - int(strlen(suffix));
  int n = std::min(int(strlen(base)), room);
  char text[CURVE_NAME_MAX + 1];
  snprintf(text, sizeof text, "%.*s%s", n, base, suffix);
  return String(text);
}

// One draw of the game's generator as a hue, fully saturated and bright.
D3dColor random_hue_color() {
  float hue = RndGen::frand(game_rnd_seed) * 360.0f;
  // Clamping first keeps each channel within 0 to 255 after scaling and rounding, so no channel
  // spills into its neighbour when packed.
  __m128 c = _mm_min_ps(_mm_max_ps(hsv2rgba(hue, 1, 1, 1), _mm_setzero_ps()), _mm_set1_ps(1.0f));
  alignas(16) int v[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(v), _mm_cvtps_epi32(_mm_mul_ps(c, _mm_set1_ps(255.0f))));
  return D3dColor(uint32_t(v[3]) << 24 | uint32_t(v[0]) << 16 | uint32_t(v[1]) << 8 | uint32_t(v[2]));
}

}  // namespace

String unique_curve_name(const CurveFile* file, const char* name) {
  String candidate = fitted_name(name, "");
  // Each candidate starts again from the given name, so suffixes do not pile up: with "fade" and
  // "fade.001" taken, the result is "fade.002".
  for (int n = 1; file->findCurve(candidate.ptr()); n++) {
    char suffix[16];
    snprintf(suffix, sizeof suffix, ".%03d", n);
    candidate = fitted_name(name, suffix);
  }
  return candidate;
}

ScalarCurve* add_curve_to_file(CurveFile* file, const char* name) {
  String unique = unique_curve_name(file, name);
  file->changed = true;
  ScalarCurve* curve = get_scalar_curve(file->fileName.ptr(), unique.ptr());
  curve->color = random_hue_color();
  curve->segments.resize(2);
  // Two segments make two points, at 0 and 1. The flag word 0x0202 has HANDLE_SMOOTH in both low
  // bytes, one for each handle between them.
  curve->segments[0] = ScalarCurve::Segment{0, 0, 0, 0, 0, 0x0202};
  curve->segments[1] = ScalarCurve::Segment{1.0f, 0, 0, 0, 0, 0};
  // This has to follow the segments, because opening builds the points from them.
  open_edited_curve(curve, false);
  return curve;
}

// The record's constructor changes nothing, so this is called for a curve that is already in its
// file.
void record_new_curve(ScalarCurve* curve) { push_anim_editor_undo(new AnimEditorUndoAddCurve(curve)); }

void rename_curve(ScalarCurve* curve, const char* name) {
  String fitted = fitted_name(name, "");
  // The comparison uses the shortened name, so a name differing only beyond CURVE_NAME_MAX
  // characters pushes no record.
  if (strcmp(curve->name.ptr(), fitted.ptr()) == 0) return;
  push_anim_editor_undo(new AnimEditorUndoCurveName(curve, fitted.ptr()));
}

bool rename_curve_file(CurveFile* file, const char* name) {
  if (!name[0] || !is_safe_virtual_path(name)) return false;
  file->fileName = String(name);
  file->changed = true;
  return true;
}

void set_curve_color(ScalarCurve* curve, D3dColor color) {
  if (curve->color == color.u) return;
  // Asking for the merge target also drops the redo history. A record of another kind refuses the
  // colour, and a new record is pushed.
  AnimEditorUndo* target = anim_editor_merge_target();
  if (target && target->mergeColor(curve, color)) return;
  push_anim_editor_undo(new AnimEditorUndoColor(curve, color));
}

void set_curve_oob_mode(ScalarCurve* curve, uint8_t mode) {
  if (curve->oob == mode) return;
  push_anim_editor_undo(new AnimEditorUndoOob(curve, mode));
}

// The record's constructor takes the curve out of its file and closes it here.
void remove_curve(ScalarCurve* curve) { push_anim_editor_undo(new AnimEditorUndoRemoveCurve(curve)); }

void commit_curve_points(AnimEditorCurve& entry, bool always) {
  // With `always` set no merge is tried, so the edit becomes an undo step of its own.
  if (!always) {
    AnimEditorUndo* target = anim_editor_merge_target();
    if (target && target->mergePoints(entry)) return;
  }
  // Constructing the record already writes the points into the curve, so deleting it below
  // discards only the history entry.
  AnimEditorUndoPoints* record = new AnimEditorUndoPoints(entry);
  // The sizes are compared first because memcmp reads as many bytes from both arrays.
  bool same = record->before.size() == record->after.size() &&
              memcmp(record->before.data, record->after.data, sizeof(ScalarCurve::Segment) * size_t(record->after.size())) == 0;
  if (!always && same) {
    delete record;
    return;
  }
  push_anim_editor_undo(record);
}

// The pointer leads into the array itself; do not keep it across opening or closing a curve.
AnimEditorCurve* current_edited_curve() {
  int i = anim_editor_cur_curve;
  return i >= 0 && i < anim_editor_curves.size() ? &anim_editor_curves[i] : nullptr;
}

void open_edited_curve(ScalarCurve* curve, bool zoom) {
  int at = find_entry(curve);
  if (at >= 0) {
    anim_editor_curves[at].rebuildPoints();
    // A curve that is already current keeps its selection, so refreshing it after an undo does not
    // drop the selected element.
    if (at != anim_editor_cur_curve) make_current(at);
    if (zoom) zoom_to_curve(anim_editor_curves[at]);
    return;
  }
  AnimEditorCurve& entry = anim_editor_curves.push();
  entry.curve = curve;
  entry.rebuildPoints();
  // A newly opened curve is zoomed to whatever `zoom` says, and its points must be built by then.
  zoom_to_curve(entry);
  make_current(anim_editor_curves.size() - 1);
}

void close_edited_curve(ScalarCurve* curve) {
  int at = find_entry(curve);
  if (at < 0) return;
  anim_editor_curves.erase(at, 1);
  // An index past the end falls back to the last entry, which gives -1 once the list is empty.
  if (anim_editor_cur_curve >= anim_editor_curves.size()) anim_editor_cur_curve = anim_editor_curves.size() - 1;
  anim_editor_selection = anim_editor_edited_element = -1;
}

void zoom_to_curve(const AnimEditorCurve& entry) {
  const DynArray<AnimEditorPoint>& p = entry.points;
  if (p.empty()) return;
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  auto grow = [&](float x, float y) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  };
  for (int i = 0; i < p.size(); i++) {
    grow(p[i].x, p[i].y);
    // The handles count too: a Bezier stays within the hull of its control points, so the box
    // holds the whole path.
    if (i + 1 < p.size()) grow(p[i].h1x, p[i].h1y), grow(p[i].h2x, p[i].h2y);
  }
  // The margin is 5% of the larger extent on all sides. A flat curve from 0 to 1 gets a view of
  // 1.1 by 0.1, so its height is not zero when the mapping divides by it.
  float w = x1 - x0, h = y1 - y0, m = std::max(0.05f * w, 0.05f * h);
  anim_editor_view = {(x0 + x1) / 2, (y0 + y1) / 2, w + 2 * m, h + 2 * m};
}

AnimEditorMapping anim_editor_mapping(const AnimEditorView& v, float left, float top, float width, float height) {
  AnimEditorMapping m{left, top, width, height};
  m.sx = width / v.w;
  m.sy = -(height / v.h);
  // The offsets put the view's left edge on `left` and its lower edge on the last pixel row. With
  // the default view and a 300 by 300 rectangle at 0, sx is 200 and ox is 20, so x = -0.1 falls on
  // pixel 0 and y = -0.1 on row 299.
  m.ox = left - m.sx * (v.cx - v.w / 2);
  m.oy = top + (height - 1) - m.sy * (v.cy - v.h / 2);
  return m;
}

void reload_curve_files() {
  load_curve_folder(CURVE_FOLDER);
  for (CurveFile* f : get_curve_files())
    if (f->isModified()) f->load();
  // Rebuilding comes after loading, since the points must reflect the segments as loaded.
  for (AnimEditorCurve& e : anim_editor_curves) e.rebuildPoints();
  clear_anim_editor_undo();
}

void load_anim_editor_config() {
  const ConfigNode* node = get_devtools_config().getNode("animEditor");
  if (!node) return;
  // The present value is passed as the default for the setting.
  show_anim_editor = get_devtools_bool(*node, "showAnimEditor", show_anim_editor);
  pin_anim_editor = get_devtools_bool(*node, "pinEditorWindow", pin_anim_editor);
}
