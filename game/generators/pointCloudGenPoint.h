// The per-point record a script's export function reads and writes: the
// point's values in, the cloud point's colour, size, glow, gloss and brush out.
#pragma once

#include <emmintrin.h>

#include <cstdint>

struct alignas(16) PointCloudGenPoint {
  __m128 p;
  __m128 n;
  __m128 colr;
  float gdist;
  float c0, c1, c2, c3, c4;
  float size;
  float glow;
  float glos;
  int32_t brsh;
};

// Each lane clamped to [0, 1], scaled to 255 and rounded: x in bits 16-23,
// y 8-15, z 0-7, w 24-31.
uint32_t pack_colour(__m128 v);
// round(clamp(v, 0, 1) * 255)
uint8_t unit_byte(float v);
