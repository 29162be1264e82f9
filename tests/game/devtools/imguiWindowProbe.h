// What ImGui laid out in a window last frame, read from its internals (kept in
// their own file: imgui_internal.h clashes with the engine's vector header).
#pragma once

#include <string>
#include <vector>

struct ImGuiWindowProbe {
  bool found = false, active = false;
  float contentWidth = 0, contentHeight = 0;
};

ImGuiWindowProbe probe_imgui_window(const char* name);

// The item ImGui took as hovered last frame (0 for none), and the id an item
// labelled `label` has at the top level of the window `window`.
unsigned hovered_imgui_item();
unsigned imgui_item_id(const char* window, const char* label);
// The item ImGui holds active (0 for none), and the name of the top-level
// window that holds the keyboard's focus ("" for none).
unsigned active_imgui_item();
std::string focused_imgui_window();

// The horizontal stretches of text a window drew last frame below `top`: its
// glyphs' quads (text colour, font texels) merged wherever less than `gap`
// pixels part them, left to right. Glyphs the window's clip rectangle cuts
// still count: ImGui leaves their clipping to the scissor.
struct TextStretch {
  float left, right;
};
std::vector<TextStretch> imgui_text_stretches(const char* window, float top, float gap);
// The lowest edge of the glyphs a window drew last frame below `top` (`top` for none).
float imgui_text_bottom(const char* window, float top);
