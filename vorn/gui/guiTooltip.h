// The GUI runtime's tooltip calls. They go to the game-logic module's tooltip
// entries through the binding's function table, and do nothing while no
// module is bound.
#pragma once

#include "misc/qy_vec4.h"

void show_tooltip(const char* text, __m128 rect);
void hide_tooltip();
