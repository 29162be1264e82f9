// Labels at world positions drawn into the tools' background window, visible
// also while the tools are hidden. Exported for the game-logic module.
#pragma once

#include "misc/qy_color.h"

// pos (x, y, z, w) through the current view-projection; nothing behind the
// camera (w not above 0) or outside the tools frame. len -1: up to the zero;
// a null text draws "".
void draw_debug_vis_text(__m128 pos, D3dColor color, const char* text, int len);
