// The groups of the common script API, registered in this order by
// bind_common_script_api.
#pragma once

#include "squirrel.h"

void bind_script_random(SQVM* vm);
void bind_script_colors(SQVM* vm);
// Directions, rounding and wrapping on the world torus.
void bind_script_directions(SQVM* vm);
void bind_script_terrain(SQVM* vm);
void bind_script_debug_tools(SQVM* vm);
// The four debug-drawing functions, bound by bind_script_debug_tools after crash.
void bind_script_debug_draw(SQVM* vm);
