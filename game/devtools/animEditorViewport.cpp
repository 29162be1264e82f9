// The curve editor's viewport: the mouse rules on the current curve, the view's
// zoom and pan, the point editor popup, and the curves drawn over the two
// axes.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "animEditorPointEdits.h"
#include "animEditorUndo.h"
#include "animEditorWindow.h"
#include "imguiBackend.h"

AnimEditorMapping anim_editor_viewport;

namespace {

constexpr ImU32 BACKGROUND = 0xFF444444, AXES = 0x33000000, CROSS_LINES = 0x33FFFFFF;
constexpr float HIT_PIXELS = 15;
constexpr float DRAG_SPEED = 0.001f;
const char* const HANDLE_NAMES[] = {"Free", "Linked", "Smooth", "Linear"};

// The commit takes the edit from the entry's points, so it must run before they are rebuilt.
void commit_and_rebuild(AnimEditorCurve& e, bool always) {
  commit_curve_points(e, always);
  e.rebuildPoints();
}

// The click, the new point and an empty record a following drag replaces.
void insert_at(AnimEditorCurve& e, float x, float y) {
  int at = insert_curve_point(e, x, y);
  if (at < 0) return;
  commit_and_rebuild(e, true);
  // Elements come in threes: 3 * i is point i, 3 * i + 1 its right handle, and 3 * i + 2 the left
  // handle of point i + 1.
  anim_editor_selection = 3 * at;
  // The first frame of a drag undoes the newest record; without this second one it would take back
  // the insertion itself.
  commit_curve_points(e, true);
}

void ctrl_clicks(AnimEditorCurve& e, const AnimEditorMapping& m, int element) {
  ImVec2 mouse = ImGui::GetIO().MousePos;
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    // A miss of -1 gives -1 % 3 == -1 in C++, so neither a miss nor a handle gets through; element
    // 6 removes point 2.
    if (element % 3 == 0 && remove_curve_point(e, element / 3)) commit_and_rebuild(e, true);
  } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    insert_at(e, m.curveX(mouse.x), m.curveY(mouse.y));
  }
}

void curve_clicks(AnimEditorCurve& e, const AnimEditorMapping& m) {
  const ImGuiIO& io = ImGui::GetIO();
  int element = hit_curve_element(e, m, io.MousePos.x, io.MousePos.y, HIT_PIXELS);
  if (io.KeyCtrl) return ctrl_clicks(e, m, element);
  if (element < 0) return;
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    anim_editor_selection = element;
    commit_curve_points(e, true);  // the state before a drag
    if (io.KeyAlt) {
      anim_editor_edited_element = element;
      ImGui::OpenPopup("PointEditor");
    }
  }
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && io.KeyAlt && element % 3 != 0) {
    cycle_handle_type(e, element);
    commit_and_rebuild(e, false);
  }
}

void zoom_and_pan(const AnimEditorMapping& m) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseWheel != 0) {
    // One notch up multiplies by 1 / 1.2, about 0.83, so the view covers less and the curve looks
    // larger. Without keys the width alone scales, with Shift the height alone, with Alt both.
    float f = std::pow(1.2f, -io.MouseWheel);
    if (!io.KeyShift || io.KeyAlt) anim_editor_view.w *= f;
    if (io.KeyShift || io.KeyAlt) anim_editor_view.h *= f;
  }
  if (ImGui::IsMouseDragging(ImGuiMouseButton_Right)) {
    ImVec2 d = ImGui::GetMouseDragDelta(ImGuiMouseButton_Right);
    anim_editor_view.cx -= d.x / m.sx;
    anim_editor_view.cy -= d.y / m.sy;
    // Leaves just the movement since this frame for the next pan. Without it, readings of 10 and
    // then 15 pixels would pan by 25.
    ImGui::ResetMouseDragDelta(ImGuiMouseButton_Right);
  }
}

// Each frame the drag's record is undone and the whole delta since the press
// applied again, so a drag leaves one record.
void drag(AnimEditorCurve* e, const AnimEditorMapping& m) {
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    anim_editor_selection = -1;
    return;
  }
  if (!e || anim_editor_selection < 0 || !ImGui::IsMouseDragging(ImGuiMouseButton_Left)) return;
  const ImGuiIO& io = ImGui::GetIO();
  ImVec2 d = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left);
  // The newest record is the one from the press or from the previous drag frame. Taking it back
  // first keeps the delta, which is not reset here, from adding up: readings of 5 and then 8
  // pixels move the element by 8, not 13.
  anim_editor_undo();
  move_curve_element(*e, anim_editor_selection, io.KeyShift ? 0 : d.x / m.sx, io.KeyAlt ? 0 : d.y / m.sy);
  commit_and_rebuild(*e, true);
}

float value_at_mouse(const AnimEditorCurve* e, const AnimEditorMapping& m) {
  float y = ImGui::GetIO().MousePos.y;
  return e ? e->curve->eval(m.curveX(ImGui::GetIO().MousePos.x), OOB_DEFAULT) : m.curveY(y);
}

void cross_lines(ImDrawList* dl, const AnimEditorMapping& m, float value) {
  float x = ImGui::GetIO().MousePos.x, y = m.screenY(value);
  dl->AddLine(ImVec2(x, m.top), ImVec2(x, m.top + m.height), CROSS_LINES);
  dl->AddLine(ImVec2(m.left, y), ImVec2(m.left + m.width, y), CROSS_LINES);
}

void axes(ImDrawList* dl, const AnimEditorMapping& m) {
  float x = m.screenX(0), y = m.screenY(0);
  dl->AddLine(ImVec2(x, m.top), ImVec2(x, m.top + m.height), AXES);
  dl->AddLine(ImVec2(m.left, y), ImVec2(m.left + m.width, y), AXES);
}

void draw_curves(ImDrawList* dl, const AnimEditorMapping& m, int hovered) {
  for (int i = 0; i < anim_editor_curves.size(); i++)
    if (i != anim_editor_cur_curve) draw_anim_editor_curve(dl, anim_editor_curves[i], m, false, -1);
  if (AnimEditorCurve* cur = current_edited_curve())
    draw_anim_editor_curve(dl, *cur, m, true, anim_editor_selection >= 0 ? anim_editor_selection : hovered);
}

void read_outs(ImDrawList* dl, const AnimEditorMapping& m, float value) {
  char text[32];
  ImU32 color = ImGui::GetColorU32(ImGuiCol_Text);
  snprintf(text, sizeof text, "%.3f", m.curveX(ImGui::GetIO().MousePos.x));
  dl->AddText(ImVec2(m.left, m.top - 30), color, text);
  snprintf(text, sizeof text, "%.3f", value);
  dl->AddText(ImVec2(m.left + 90, m.top - 30), color, text);
}

bool handle_type_radios(uint8_t& type) {
  int t = type;
  bool changed = false;
  for (int i = 0; i < 4; i++) {
    if (i) ImGui::SameLine();
    changed |= ImGui::RadioButton(HANDLE_NAMES[i], &t, i);
  }
  type = uint8_t(t);
  return changed;
}

// The right handle (h1 of point i) or the left one (h2 of point i, ending at point i + 1) by its tangent.
bool handle_fields(AnimEditorCurve& e, int i, bool right) {
  AnimEditorPoint& p = e.points[i];
  const AnimEditorPoint& next = e.points[i + 1];
  // Handles sit a third of the segment away from their point in time, which turns height into
  // slope. With p at (0, 0), next at (3, 6) and h1y = 2, third is 1 and the right tangent 2; h2y =
  // 5 gives a left tangent of 1.
  float third = (next.x - p.x) / 3;
  float tangent = right ? (p.h1y - p.y) / third : (next.y - p.h2y) / third;
  bool changed = ImGui::DragFloat("tangent", &tangent, DRAG_SPEED, 0, 0, "%.3f");
  if (changed) (right ? p.h1y : p.h2y) = right ? p.y + tangent * third : next.y - tangent * third;
  changed |= handle_type_radios(right ? p.t0 : p.t1);
  if (!changed) return false;
  if (right)
    e.updateRightHandle(i);
  else
    e.updateLeftHandle(i + 1);
  return true;
}

bool point_fields(AnimEditorCurve& e, int i) {
  DynArray<AnimEditorPoint>& pts = e.points;
  AnimEditorPoint& p = pts[i];
  float s0 = right_handle_slope(e, i);
  float y = p.y, x = p.x;
  bool changed = false;
  if (ImGui::DragFloat("value", &y, DRAG_SPEED, 0, 0, "%.3f")) {
    // The handles on both sides shift with the point, so their tangents hold: y going from 1 to
    // 1.5 takes h1y from 2 to 2.5.
    p.h1y += y - p.y;
    if (i > 0) pts[i - 1].h2y += y - p.y;
    p.y = y;
    changed = true;
  }
  float lo = i > 0 ? pts[i - 1].x + CURVE_POINT_GAP : -FLT_MAX;
  float hi = i + 1 < pts.size() ? pts[i + 1].x - CURVE_POINT_GAP : FLT_MAX;
  if (ImGui::DragFloat("time", &x, DRAG_SPEED, lo, hi, "%.3f")) {
    // ImGui does not by default clamp a number typed into a drag field, so the limits are applied
    // again to keep the point CURVE_POINT_GAP away from its neighbours.
    p.x = std::min(std::max(x, lo), hi);
    changed = true;
  }
  if (changed) e.pointMoved(i, s0);
  return changed;
}

void point_editor_fields(AnimEditorCurve& e, int element) {
  // Element 8 is index 2, kind 2: the left handle of point 3, stored with point 2, hence the i + 1
  // in the title.
  int i = element / 3, kind = element % 3;
  const char* what = kind == 1 ? " right handle" : kind == 2 ? " left handle" : "";
  ImGui::Text("Point #%d%s", kind == 2 ? i + 1 : i, what);
  bool changed = kind == 0 ? point_fields(e, i) : handle_fields(e, i, kind == 1);
  if (changed) commit_and_rebuild(e, false);
}

}  // namespace

void anim_editor_viewport_imgui() {
  ImGui::SameLine();
  ImVec2 size = ImGui::GetContentRegionAvail();
  // ImGui asserts on an invisible button of zero size, which a very small window could otherwise
  // ask for.
  size = ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f));
  ImGui::InvisibleButton("Viewport", size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  bool hovered = ImGui::IsItemHovered();
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  AnimEditorCurve* cur = current_edited_curve();
  AnimEditorMapping m = anim_editor_mapping(anim_editor_view, a.x, a.y, b.x - a.x, b.y - a.y);
  if (hovered) {
    if (cur) curve_clicks(*cur, m);
    zoom_and_pan(m);
  }
  drag(cur, m);
  // Built again because zoom_and_pan may have changed the view; drawing with the old mapping would
  // lag a frame behind.
  m = anim_editor_viewport = anim_editor_mapping(anim_editor_view, a.x, a.y, b.x - a.x, b.y - a.y);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, BACKGROUND);
  dl->PushClipRect(a, b, true);
  axes(dl, m);
  ImVec2 mouse = ImGui::GetIO().MousePos;
  float value = value_at_mouse(cur, m);
  if (hovered) cross_lines(dl, m, value);
  draw_curves(dl, m, hovered && cur ? hit_curve_element(*cur, m, mouse.x, mouse.y, HIT_PIXELS) : -1);
  // The read-outs lie 30 pixels above the viewport, where its clip rectangle would cut them off.
  dl->PopClipRect();
  if (hovered) read_outs(dl, m, value);
}

// Closed on Escape and when its element or the current curve is gone; no
// element is edited while it is closed (ImGui also closes it on a click outside).
void anim_editor_point_editor() {
  // ImGui derives a popup's id from the current id stack, so this has to run at the same window
  // level as the OpenPopup in curve_clicks.
  if (!ImGui::BeginPopup("PointEditor")) {
    anim_editor_edited_element = -1;
    return;
  }
  AnimEditorCurve* cur = current_edited_curve();
  int element = anim_editor_edited_element;
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) || !cur || !valid_curve_element(*cur, element)) {
    anim_editor_edited_element = -1;
    ImGui::CloseCurrentPopup();
  } else {
    point_editor_fields(*cur, element);
  }
  ImGui::EndPopup();
}
