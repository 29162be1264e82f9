// Keys, characters and mouse buttons reach ImGui in the order they arrived,
// however few frames are drawn: every press is down for at least one frame,
// text keeps its place against the editing keys typed around it, and text and
// editing keys never share a frame with a click's press or release.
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
// The GUI's windows open in the coming frame, opened by the key vk (F5): the
// keys typed after its last press wait for the frame after it, when a window
// may have asked the keyboard for its line. Fed in the frame that opened the
// windows they reached no line, and the first line typed was lost.
void imgui_windows_open_after_key(int vk);
// Wheel steps since the last call, over the GUI or not.
int imgui_take_pending_wheel();
// The game's GUI took this button press from its queue (the input layer's
// listener): ImGui still sees it, but no game reader of ImGui's buttons does,
// from the frame that shows it down to the frame that shows it up.
void imgui_note_press_taken(const InputEvent& e);
// The press ImGui shows for this key or button is one the game's GUI took.
bool imgui_press_taken(int vk);
// The window lost the focus: keys and buttons up, nothing waiting.
void imgui_drop_pending_input(ImGuiIO& io);
