#include "driverImgui.h"

#include <imgui_internal.h>

// The last frame's ImGui state stands until the next frame starts.
bool imgui_window_presented(const char* title) {
  ImGuiWindow* w = ImGui::GetCurrentContext() ? ImGui::FindWindowByName(title) : nullptr;
  return w && w->Active && !w->Hidden;
}
