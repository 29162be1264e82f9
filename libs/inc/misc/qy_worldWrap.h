// The world is a 512-unit torus on x and z; y and w pass through every wrap.
#pragma once

#include "misc/qy_vec4.h"

constexpr float WORLD_SIZE = 512.0f;

inline __m128 trunc_lanes(__m128 v) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(v)); }

// Keeps the x and z lanes of xz, the y and w lanes of yw.
inline __m128 merge_xz(__m128 xz, __m128 yw) {
  return select_lanes(_mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0)), xz, yw);
}

// x and z into [0, 512) for any coordinate above -8192: 512 * frac(v / 512 + 16).
inline __m128 wrap_world_pos(__m128 p) {
  __m128 u = p / WORLD_SIZE + 16.0f;
  return merge_xz((u - trunc_lanes(u)) * WORLD_SIZE, p);
}

// x and z to the shortest signed difference on the torus, in (-256, 256].
inline __m128 wrap_world_delta(__m128 d) {
  __m128 u = d / WORLD_SIZE;
  __m128 r = (u - trunc_lanes(u)) * WORLD_SIZE;
  r = r - vand(vcmp_gt(r, _mm_set1_ps(256.0f)), _mm_set1_ps(WORLD_SIZE));
  r = r + vand(vcmp_le(r, _mm_set1_ps(-256.0f)), _mm_set1_ps(WORLD_SIZE));
  return merge_xz(r, d);
}

// The terrain grid holds water and lava depths and flows in units of 1/8192.
inline float fluid_units_to_height(float units) { return units * (1.0f / 8192.0f); }
