#include "imguiWindowProbe.h"

#include <imgui.h>
#include <imgui_internal.h>

ImGuiWindowProbe probe_imgui_window(const char* name) {
  ImGuiWindowProbe p;
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  if (!w) return p;
  p.found = true;
  p.active = w->Active;
  p.contentWidth = w->ContentSize.x, p.contentHeight = w->ContentSize.y;
  return p;
}

unsigned hovered_imgui_item() { return ImGui::GetHoveredID(); }

unsigned imgui_item_id(const char* window, const char* label) {
  ImGuiWindow* w = ImGui::FindWindowByName(window);
  return w ? ImHashStr(label, 0, w->ID) : 0;
}
