// 257-entry colour and float ramps: entry i holds the value at t = i / 256, so a
// sample blends two neighbouring entries without a bounds test on the upper one.
#pragma once

#include <cstddef>

#include "misc/qy_color.h"
#include "misc/qy_heap.h"
#include "misc/qy_vec4.h"

constexpr int RAMP_ENTRIES = 257;

struct alignas(16) ColorRamp {
  __m128 c[RAMP_ENTRIES];
};

struct FloatRamp {
  float v[RAMP_ENTRIES];

  static void* operator new(size_t n) { return dlmalloc(n); }
  static void operator delete(void* p) { dlfree(p); }
};

// Smooth fade from start to mid over [0, fadeIn) and from mid to end over
// (1 - fadeOut, 1]; mid in between. The comparisons are strict, so a fadeIn of 0
// never fades in.
ColorRamp make_fade_color_ramp(float fadeIn, float fadeOut, D3dColor start, D3dColor mid, D3dColor end);
ColorRamp make_fade_color_ramp(__m128 start, __m128 mid, __m128 end, float fadeIn, float fadeOut);
FloatRamp make_linear_float_ramp(float a, float b);

// x = t * 256 clamped to the entries, blended linearly between trunc(x) and the next.
template <class E>
inline E sample_ramp_entries(const E (&e)[RAMP_ENTRIES], float t) {
  float x = t * 256.0f;
  if (x <= 0.0f) return e[0];
  if (x >= 256.0f) return e[256];
  int i = int(x);
  return e[i] + (e[i + 1] - e[i]) * (x - float(i));
}
inline __m128 sample_ramp(const ColorRamp& ramp, float t) { return sample_ramp_entries(ramp.c, t); }
inline float sample_ramp(const FloatRamp& ramp, float t) { return sample_ramp_entries(ramp.v, t); }
