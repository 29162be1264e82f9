// Colours in Direct3D byte order, and the integer rectangle of sprite layouts.
#pragma once

#include <cstdint>

#include "misc/qy_vec4.h"

// 0xAARRGGBB: blue in the lowest byte.
struct D3dColor {
  uint32_t u;

  D3dColor() : u(0) {}
  D3dColor(uint32_t c) : u(c) {}
  operator uint32_t() const { return u; }

  // Every channel moved toward target (floats in 0..1) by t.
  D3dColor lerp(__m128 target, float t) const;
  // Laying a cover colour: a transparent cover takes the target colour at
  // once while its alpha grows by t; an opaque one blends toward it by t.
  D3dColor cover(__m128 target, float t) const;
};

// (R, G, B, A) / 255.
inline __m128 color_to_vec4(D3dColor c) {
  __m128i bytes = _mm_setr_epi32(int((c.u >> 16) & 255), int((c.u >> 8) & 255), int(c.u & 255), int(c.u >> 24));
  return _mm_cvtepi32_ps(bytes) / 255.0f;
}

// Each lane clamped to [0, 1], times 255, rounded to nearest; x is red, w alpha.
inline D3dColor vec4_to_color(__m128 v) {
  __m128 clamped = vmin(vmax(v, vzero()), _mm_set1_ps(1.0f));
  alignas(16) int32_t c[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(c), _mm_cvtps_epi32(clamped * 255.0f));
  return D3dColor(uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]));
}

inline D3dColor D3dColor::lerp(__m128 target, float t) const {
  __m128 c = color_to_vec4(*this);
  return vec4_to_color(c + (target - c) * t);
}

inline D3dColor D3dColor::cover(__m128 target, float t) const {
  __m128 c = color_to_vec4(*this);
  float a = _mm_cvtss_f32(_mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
  __m128 rgb = target * ((1.0f - a) * (1.0f - t) + t) + c * (a * (1.0f - t));
  float ta = _mm_cvtss_f32(_mm_shuffle_ps(target, target, _MM_SHUFFLE(3, 3, 3, 3)));
  alignas(16) float out[4];
  _mm_store_ps(out, rgb);
  out[3] = a + (ta - a) * t;
  return vec4_to_color(_mm_load_ps(out));
}

struct IntRect {
  int x, y, w, h;

  // (x, y, x + w, y + h); flag 4 negates both x values, flag 2 both y values,
  // then flag 1 swaps x and y within each corner.
  __m128 getFloatBox(int flags) const {
    float x0 = float(x), y0 = float(y), x1 = float(x + w), y1 = float(y + h);
    if (flags & 4) x0 = -x0, x1 = -x1;
    if (flags & 2) y0 = -y0, y1 = -y1;
    if (flags & 1) return make_vec4(y0, x0, y1, x1);
    return make_vec4(x0, y0, x1, y1);
  }
};
