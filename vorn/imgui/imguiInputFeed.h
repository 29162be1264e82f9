// Keys, characters and mouse buttons reach ImGui in the order they arrived,
// however few frames are drawn: every press is down for at least one frame,
// text keeps its place against the editing keys typed around it, and a click
// and an editing key never share a frame.
#pragma once

#include <imgui.h>

#include "input.h"

// The input layer's tap: every event as it is posted; true when it is aimed
// at the GUI alone (imguiInputClaim.h), or when it is a game key typed behind
// keys the GUI has not read yet: it reaches the game in the frame that feeds it.
bool imgui_take_input_event(const InputEvent& e);
// Once per frame before ImGui::NewFrame: as much of what arrived as one frame
// can show; the rest waits for the next frame.
void imgui_feed_pending_input(ImGuiIO& io);
// Wheel steps since the last call, over the GUI or not.
int imgui_take_pending_wheel();
// The window lost the focus: keys and buttons up, nothing waiting.
void imgui_drop_pending_input(ImGuiIO& io);
