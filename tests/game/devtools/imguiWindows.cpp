/*
 * Translates ImGui's internal window records into WindowPlace values, found by exact name, by name
 * prefix for children, or from the top of the popup stack. A missing window yields a place whose
 * `found` is false.
 */
#include "imguiWindows.h"

#include <imgui_internal.h>

#include <string>

namespace {
WindowPlace place_of(const ImGuiWindow* w) {
  WindowPlace p;
  if (!w) return p;
  p.found = true;
  p.active = w->Active;
  p.pos = w->Pos;
  p.size = w->Size;
  return p;
}
}  // namespace

WindowPlace find_imgui_window(const char* name) { return place_of(ImGui::FindWindowByName(name)); }

WindowPlace find_imgui_child(const char* parent, const char* child) {
  // The closing underscore keeps a child "list" from matching "list2".
  std::string prefix = std::string(parent) + "/" + child + "_";
  for (const ImGuiWindow* w : GImGui->Windows)
    if (std::string(w->Name).starts_with(prefix)) return place_of(w);
  return {};
}

WindowPlace find_open_popup() {
  const ImGuiContext& g = *GImGui;
  return g.OpenPopupStack.empty() ? WindowPlace{} : place_of(g.OpenPopupStack.back().Window);
}

WindowPlace find_open_popup_child() {
  const ImGuiContext& g = *GImGui;
  // A popup that was opened but not yet drawn has no window.
  if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return {};
  std::string prefix = std::string(g.OpenPopupStack.back().Window->Name) + "/";
  for (const ImGuiWindow* w : GImGui->Windows)
    if (std::string(w->Name).starts_with(prefix)) return place_of(w);
  return {};
}

ImGuiID main_menu_bar_item(const char* label) {
  const ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
  // Menu bar items are hashed under the "##menubar" id, not directly under the window's.
  return bar ? ImHashStr(label, 0, ImHashStr("##menubar", 0, bar->ID)) : 0;
}

ImGuiID hovered_item() { return GImGui->HoveredId; }
