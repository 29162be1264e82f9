// Colour-space conversions shared by scripts, the game-logic module and native
// code. Vectors are (red, green, blue, alpha) in 0..1; hues are in degrees.
#pragma once

#include <emmintrin.h>

// HSV to RGB; any hue, negative ones included, wraps into one turn.
__m128 hsv2rgba(float h, float s, float v, float alpha);
// (hue, saturation, value, 0); alpha is not carried.
__m128 rgb2hsv(__m128 rgb);
// CIE L*C*h (D65) to sRGB, unclamped.
__m128 lch2rgba(float L, float C, float H, float alpha);
