// One open curve in the viewport: the current curve's handles with a symbol
// per type, the out-of-range continuation, the Bezier path and the points.
#include "animEditorWindow.h"
#include "imguiBackend.h"

namespace {

constexpr ImU32 BLACK = 0xFF000000, WHITE = 0xFFFFFFFF;
constexpr float SYMBOL = 3;

// A curve's colour (0xAARRGGBB) as ImGui's (red in the low byte) with another alpha.
ImU32 im_color(uint32_t argb, uint32_t alpha) {
  // Red and blue change places: 0xFF102030 with alpha 0x40 becomes 0x40302010.
  return alpha << 24 | (argb & 0xFF) << 16 | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
}

ImVec2 on_screen(const AnimEditorMapping& m, float x, float y, float shift = 0) {
  return ImVec2(m.screenX(x) + shift, m.screenY(y));
}

// Smooth and Linear handles follow their neighbours: their line has a gap in the middle.
void handle(ImDrawList* dl, ImVec2 from, ImVec2 at, uint8_t type, ImU32 color) {
  if (type == HANDLE_SMOOTH || type == HANDLE_LINEAR) {
    ImVec2 d(at.x - from.x, at.y - from.y);
    // Each end gets 40% of the line, leaving the middle fifth open.
    dl->AddLine(from, ImVec2(from.x + d.x * 0.4f, from.y + d.y * 0.4f), color);
    dl->AddLine(ImVec2(at.x - d.x * 0.4f, at.y - d.y * 0.4f), at, color);
  } else {
    dl->AddLine(from, at, color);
  }
  ImVec2 lo(at.x - SYMBOL, at.y - SYMBOL), hi(at.x + SYMBOL, at.y + SYMBOL);
  switch (type) {
    case HANDLE_FREE: dl->AddCircle(at, SYMBOL, color); break;
    case HANDLE_LINKED: dl->AddRect(lo, hi, color); break;
    // Smooth and Linear share the filled square, in line with their shared broken line.
    default: dl->AddRectFilled(lo, hi, color); break;
  }
}

void handles(ImDrawList* dl, const AnimEditorCurve& e, const AnimEditorMapping& m, int highlight) {
  const DynArray<AnimEditorPoint>& p = e.points;
  for (int i = 0; i + 1 < p.size(); i++) {
    ImVec2 from = on_screen(m, p[i].x, p[i].y), to = on_screen(m, p[i + 1].x, p[i + 1].y);
    handle(dl, from, on_screen(m, p[i].h1x, p[i].h1y), p[i].t0, highlight == 3 * i + 1 ? WHITE : BLACK);
    // The second handle is drawn from the next point, because it is that point's left handle
    // though it is stored with point i.
    handle(dl, to, on_screen(m, p[i].h2x, p[i].h2y), p[i].t1, highlight == 3 * i + 2 ? WHITE : BLACK);
  }
}

// The shift is in pixels and moves the whole path sideways. The caller must make sure that there
// is at least one point.
void path(ImDrawList* dl, const AnimEditorCurve& e, const AnimEditorMapping& m, float shift, ImU32 color,
          float thickness) {
  const DynArray<AnimEditorPoint>& p = e.points;
  dl->PathLineTo(on_screen(m, p[0].x, p[0].y, shift));
  for (int i = 0; i + 1 < p.size(); i++)
    dl->PathBezierCubicCurveTo(on_screen(m, p[i].h1x, p[i].h1y, shift), on_screen(m, p[i].h2x, p[i].h2y, shift),
                               on_screen(m, p[i + 1].x, p[i + 1].y, shift));
  // PathStroke also clears the draw list's path, so the next call starts afresh.
  dl->PathStroke(color, 0, thickness);
}

void out_of_range(ImDrawList* dl, const AnimEditorCurve& e, const AnimEditorMapping& m) {
  const AnimEditorPoint &first = e.points[0], &last = e.points[e.points.size() - 1];
  // The curve's length in pixels, used as the width of the continuation on either side.
  float L = (last.x - first.x) * m.sx;
  ImU32 color = im_color(e.curve->color, 0x40);
  // Constant mode extends the end values as level lines, and repeat mode draws one shifted copy on
  // each side. Another mode draws nothing here.
  if (e.curve->oob == OOB_CONST) {
    ImVec2 a = on_screen(m, first.x, first.y), b = on_screen(m, last.x, last.y);
    dl->AddLine(ImVec2(a.x - L, a.y), a, color);
    dl->AddLine(b, ImVec2(b.x + L, b.y), color);
  } else if (e.curve->oob == OOB_REPEAT) {
    path(dl, e, m, -L, color, 1);
    path(dl, e, m, L, color, 1);
  }
}

}  // namespace

void draw_anim_editor_curve(ImDrawList* dl, const AnimEditorCurve& e, const AnimEditorMapping& m, bool current,
                            int highlight) {
  const DynArray<AnimEditorPoint>& p = e.points;
  // One point makes no segment, and the code below reads the first point without checking.
  if (p.size() < 2) return;
  // Later drawing covers earlier drawing, so the handles lie beneath the path and the points on
  // top.
  if (current) handles(dl, e, m, highlight);
  out_of_range(dl, e, m);
  // The path keeps the alpha of the curve's own colour, unlike the continuation with its fixed
  // 0x40.
  path(dl, e, m, 0, im_color(e.curve->color, e.curve->color >> 24), current ? 2 : 1);
  for (int i = 0; i < p.size(); i++)
    dl->AddCircleFilled(on_screen(m, p[i].x, p[i].y), current ? 3 : 1.5f, highlight == 3 * i ? WHITE : BLACK, 12);
}
