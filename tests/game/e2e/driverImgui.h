// What the driver reads of the program's ImGui frame.
#pragma once

// Between steps, whether the last presented frame showed the ImGui window of
// that title: drawn in it, and not hidden as a new window is in the frame
// that measures it.
bool imgui_window_presented(const char* title);

// Where the last presented frame drew that window, in pixels of the picture.
struct ImguiWindowPlace {
  float left, top, right, bottom;
  float titleBottom;                    // its title bar's lower edge
  float firstLineTop, firstLineBottom;  // its first line of content
};

// False when the last presented frame did not show the window.
bool imgui_window_place(const char* title, ImguiWindowPlace& place);
