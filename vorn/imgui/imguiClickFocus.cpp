#include "imguiClickFocus.h"

#include <imgui.h>
#include <imgui_internal.h>

void imgui_click_ends_focus_move() {
  ImGuiContext& g = *GImGui;
  if (!g.IO.MouseClicked[0]) return;
  g.NavActivateId = g.NavActivateDownId = g.NavActivatePressedId = g.NavActivateInputId = 0;
  g.NavNextActivateId = 0;
}
