// The display format a script gives "ImGuiSliderFloat" reaches ImGui's printf
// with one float: only exactly one floating conversion may be in it.
#pragma once

// Exactly one of %f %F %e %E %g %G %a %A with optional flags, a width and a
// precision of at most two digits each, besides any number of "%%".
bool is_single_float_format(const char* format);
