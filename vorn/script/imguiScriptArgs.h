// Argument reading and error raising shared by the ImGui script functions.
#pragma once

#include <imgui.h>

#include "squirrel/sqbind.h"

// Logs the reason and throws: the script sees an error, ImGui sees no call.
[[noreturn]] void script_imgui_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Scripts may draw only between the frame's start and end, and not from inside
// a plot's values getter, which ImGui calls in the middle of drawing.
bool imgui_frame_open();
void require_imgui_script_call();
extern bool imgui_plot_getter_running;

// The script's arguments after the bound function's free variable was popped.
inline int script_arg_count(SQVM* vm) { return int(sq_gettop(vm)) - 1; }

// The n-th script argument (from 1), or `absent` when the call has fewer.
template <class T>
T optional_arg(SQVM* vm, int n, T absent) {
  return script_arg_count(vm) >= n ? sqbind::get<T>(vm, n + 1) : absent;
}

// A colour argument: an integer 0xAARRGGBB by its bytes, anything else as a vector (R, G, B, A).
struct ImguiColor {
  ImVec4 v;
};

template <>
struct sqbind::Conv<ImguiColor> {
  static ImguiColor get(SQVM* vm, int idx);
};
