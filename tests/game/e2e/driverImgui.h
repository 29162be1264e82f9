// What the driver reads of the program's ImGui frame.
#pragma once

// Between steps, whether the last presented frame showed the ImGui window of
// that title: drawn in it, and not hidden as a new window is in the frame
// that measures it.
bool imgui_window_presented(const char* title);
