// ImGui for scripts: flat root functions ("ImGuiBegin", "ImGuiText", ...) that
// forward to Dear ImGui, and integer constants for window flags and colour slots
// with the values scripts were written against (mapped to this ImGui's slots).
//
// A script mistake is a script error, never an ImGui assertion: calls outside an
// ImGui frame, pops without their push, bad colour slots, slider formats and
// sizes ImGui rejects all raise errors. The binding records the windows, groups,
// ids and colours scripts open; the host closes what a script call left open.
#pragma once

#include "squirrel.h"

// The open flag of the last "ImGuiBegin"; false after its close button was clicked.
extern bool imgui_script_window_open;

void bind_imgui(SQVM* vm);
// bind_imgui and the places of the developer tools' script hooks,
// DevTools_Main .. DevTools_Help (0 .. 4).
void bind_devtools_imgui(SQVM* vm);

// After each script call that draws with ImGui, also one that failed: closes
// what the script left open, innermost first, and logs it. Returns the number
// of windows, groups, ids and colours closed.
int close_script_imgui_stacks();
