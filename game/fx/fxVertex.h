// What the effect draws share: the 28-byte vertex of trails and lightning, the
// colour-times-ramp rule and the shift to the copy of the world nearest the
// camera.
#pragma once

#include "misc/qy_color.h"
#include "misc/qy_worldWrap.h"

struct FxVertex {
  float x, y, z;
  D3dColor color;
  float u, v, texZ;
};
static_assert(sizeof(FxVertex) == 28, "the effect vertex format");

inline FxVertex fx_vertex(__m128 p, D3dColor color, float u, float v, float texZ) {
  alignas(16) float f[4];
  _mm_store_ps(f, p);
  return {f[0], f[1], f[2], color, u, v, texZ};
}

// Each channel over 255 times the ramp's, clamped, rounded to nearest.
inline D3dColor tint_color(D3dColor c, __m128 ramp) { return vec4_to_color(color_to_vec4(c) * ramp); }

// What to add to p so that it lies within (-256, 256] of the camera in x and z.
inline __m128 shift_near_camera(__m128 p, __m128 camera) {
  __m128 d = p - camera;
  return wrap_world_delta(d) - d;
}
