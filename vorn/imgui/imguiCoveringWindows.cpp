#include "imguiCoveringWindows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <initializer_list>

#include "cont/qy_dynArray.h"
#include "misc/qy_messages.h"

namespace {

// This frame's pictures under the windows.
DynArray<ImRect> pictures;

// Drawn on their own, in the order of ImGui's window list with the tooltips
// last; a child window lies inside its parent.
bool drawn_alone(const ImGuiWindow& w) {
  return w.Active && !w.Hidden && !(w.Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_NoMouseInputs));
}

DynArray<ImGuiWindow*> drawing_order() {
  DynArray<ImGuiWindow*> order;
  for (bool tooltips : {false, true})
    for (ImGuiWindow* w : GImGui->Windows)
      if (drawn_alone(*w) && bool(w->Flags & ImGuiWindowFlags_Tooltip) == tooltips) order.push(w);
  return order;
}

ImRect rect_of(const ImGuiWindow& w) { return ImRect(w.Pos, ImVec2(w.Pos.x + w.Size.x, w.Pos.y + w.Size.y)); }

bool overlap(const ImRect& a, const ImRect& b) {
  return a.Min.x < b.Max.x && b.Min.x < a.Max.x && a.Min.y < b.Max.y && b.Min.y < a.Max.y;
}

bool covers_something(const DynArray<ImGuiWindow*>& order, int i) {
  const ImRect r = rect_of(*order[i]);
  for (int j = 0; j < i; j++)
    if (overlap(r, rect_of(*order[j]))) return true;
  for (const ImRect& p : pictures)
    if (overlap(r, p)) return true;
  return false;
}

// ImGui draws a window's background first in its draw list, one rectangle
// from below the title bar to the window's lower corner; anything else there
// (a collapsed window, none at all) is left as it is. The title bar's height
// is not asked again: a window that scales its font (Help) changes it after
// the background was drawn, and the background kept its translucency.
void opaque_background(ImGuiWindow& w) {
  const ImVector<ImDrawVert>& v = w.DrawList->VtxBuffer;
  if (w.Collapsed || (w.Flags & ImGuiWindowFlags_NoBackground) || v.Size < 4) return;
  const ImVec2 hi(w.Pos.x + w.Size.x, w.Pos.y + w.Size.y);
  if (v[0].pos.x != w.Pos.x || v[0].pos.y < w.Pos.y || v[0].pos.y >= hi.y || v[2].pos.x != hi.x || v[2].pos.y != hi.y ||
      v[1].pos.y != v[0].pos.y || v[3].pos.x != v[0].pos.x)
    return;
  for (int i = 0; i < 4; i++) w.DrawList->VtxBuffer[i].col |= IM_COL32_A_MASK;
}

}  // namespace

void imgui_note_picture_under_windows(float x0, float y0, float x1, float y1) {
  if (GImGui && GImGui->WithinFrameScope) pictures.push(ImRect(x0, y0, x1, y1));
}

void imgui_opaque_covering_windows() {
  // The error bar is drawn before the windows, from the screen's top.
  if (error_bar_height > 0) pictures.push(ImRect(0, 0, GImGui->IO.DisplaySize.x, float(error_bar_height)));
  DynArray<ImGuiWindow*> order = drawing_order();
  for (int i = 0; i < order.size(); i++)
    if (covers_something(order, i)) opaque_background(*order[i]);
  pictures.clear();
}
