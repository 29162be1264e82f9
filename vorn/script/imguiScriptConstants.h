// The constants scripts use for window flags and colour slots, with the values
// of the ImGui version the scripts were written against, and the map from
// those colour slots to this ImGui's.
#pragma once

#include "squirrel.h"

constexpr int SCRIPT_IMGUI_COLOR_SLOTS = 42;

void bind_imgui_constants(SQVM* vm);
// -1 for a slot outside 0 .. 41.
int imgui_color_from_script_slot(int slot);
// Window flags a script may pass: every public flag of this ImGui.
constexpr int SCRIPT_IMGUI_WINDOW_FLAGS = (1 << 21) - 1;
