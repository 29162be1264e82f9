#include "imguiCoveringWindows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <initializer_list>

#include "cont/qy_dynArray.h"

namespace {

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

bool overlap(const ImGuiWindow& a, const ImGuiWindow& b) {
  return a.Pos.x < b.Pos.x + b.Size.x && b.Pos.x < a.Pos.x + a.Size.x && a.Pos.y < b.Pos.y + b.Size.y &&
         b.Pos.y < a.Pos.y + a.Size.y;
}

// ImGui draws a window's background first in its draw list, one rectangle
// below the title bar; anything else there (a collapsed window, none at all)
// is left as it is.
void opaque_background(ImGuiWindow& w) {
  const ImVector<ImDrawVert>& v = w.DrawList->VtxBuffer;
  if (w.Collapsed || (w.Flags & ImGuiWindowFlags_NoBackground) || v.Size < 4) return;
  const ImVec2 lo(w.Pos.x, w.Pos.y + w.TitleBarHeight()), hi(w.Pos.x + w.Size.x, w.Pos.y + w.Size.y);
  if (v[0].pos.x != lo.x || v[0].pos.y != lo.y || v[2].pos.x != hi.x || v[2].pos.y != hi.y) return;
  for (int i = 0; i < 4; i++) w.DrawList->VtxBuffer[i].col |= IM_COL32_A_MASK;
}

}  // namespace

void imgui_opaque_covering_windows() {
  DynArray<ImGuiWindow*> order = drawing_order();
  for (int i = 1; i < order.size(); i++)
    for (int j = 0; j < i; j++)
      if (overlap(*order[i], *order[j])) {
        opaque_background(*order[i]);
        break;
      }
}
