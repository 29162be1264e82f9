#include "imguiClickFocus.h"

#include <imgui.h>
#include <imgui_internal.h>

void imgui_click_ends_focus_move() {
  ImGuiContext& g = *GImGui;
  // A move onto a field is carried out as the field's input activation, the
  // only activation ever pending after NewFrame: keyboard and gamepad
  // navigation, which activate otherwise, are off.
  if (g.IO.MouseClicked[0]) g.NavActivateInputId = 0;
}
