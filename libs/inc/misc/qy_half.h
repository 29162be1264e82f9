// IEEE binary16 from float, rounded to nearest even, for half-float textures.
#pragma once

#include <cstdint>

// A magnitude that would round beyond the largest finite half saturates to
// 0x7BFF with the value's sign: an infinity or NaN in a height texture would
// punch holes in the terrain. NaN stays a (quiet) NaN.
uint16_t float_to_half(float f);
