// Build options of every translation unit that includes ImGui's headers
// (IMGUI_USER_CONFIG): an assertion in ImGui's inline code ends in `fatal` in
// the engine's assertion format with ImGui's file and line, as the packaged
// library's own assertions do through the C library's assertion hook.
#pragma once

[[noreturn]] void imgui_assert_failed(const char* expr, const char* file, int line);

#define IM_ASSERT(_EXPR) ((_EXPR) ? (void)0 : imgui_assert_failed(#_EXPR, __FILE__, __LINE__))
