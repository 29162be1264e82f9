// Where ImGui placed a window last frame, read from its internal state (its
// header cannot share a file with the engine's vector header).
#pragma once

#include <imgui.h>

struct WindowPlace {
  bool found = false, active = false;
  ImVec2 pos, size;
};
WindowPlace find_imgui_window(const char* name);
// A child window by its parent's name and its own (ImGui names it "parent/child_ID").
WindowPlace find_imgui_child(const char* parent, const char* child);
// The newest open popup's window.
WindowPlace find_open_popup();
// The newest open popup's first child window (a list box's).
WindowPlace find_open_popup_child();
// The id of an item of the main menu bar by its label.
ImGuiID main_menu_bar_item(const char* label);
// The item under the mouse in the last frame, 0 for none.
ImGuiID hovered_item();
