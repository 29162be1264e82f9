// The vector conventions of the actions.
//
// Rows: a quaternion (x, y, z, w) gives the three rows below; a point p is a row
// vector and p x M = p.x row0 + p.y row1 + p.z row2. The z axis of a rotation is
// its row2. Under this convention quat_then(a, b), the Hamilton product a (x) b,
// applies a first, then b, and the rows of shortest_arc(u, v) turn the direction
// of v onto the direction of u.
#pragma once

#include "misc/qy_quat.h"
#include "misc/qy_worldWrap.h"

struct IKRows {
  __m128 r[3];  // w lanes 0
};

inline IKRows quat_rows(__m128 q, float scale = 1.0f) {
  float x = getx(q), y = gety(q), z = getz(q), w = getw(q);
  return {{make_vec4(2 * (w * w + x * x) - 1, 2 * (x * y - w * z), 2 * (x * z + w * y), 0) * scale,
           make_vec4(2 * (x * y + w * z), 2 * (w * w + y * y) - 1, 2 * (y * z - w * x), 0) * scale,
           make_vec4(2 * (x * z - w * y), 2 * (y * z + w * x), 2 * (w * w + z * z) - 1, 0) * scale}};
}

inline __m128 mul_rows(__m128 p, const IKRows& m) {
  return splat_x(p) * m.r[0] + splat_y(p) * m.r[1] + splat_z(p) * m.r[2];
}

// (p - origin) x M + origin, written as p x M + p.w (origin - origin x M).
inline __m128 mul_rows_about(__m128 p, const IKRows& m, __m128 origin) {
  return mul_rows(p, m) + splat_w(p) * (origin - mul_rows(origin, m));
}

// M = M S for S = I + k n n^T, or for S = I - n n^T with k = -1: each row r of M
// becomes r + k (r . n) n.
inline IKRows mul_outer(const IKRows& m, __m128 n, float k) {
  IKRows out;
  for (int i = 0; i < 3; i++) out.r[i] = m.r[i] + dot3(m.r[i], n) * k * n;
  return out;
}

// q(u -> v) = (u x v, |u||v| + u.v), normalised; all zero when its length is 0.
inline __m128 shortest_arc(__m128 u, __m128 v) { return quat_from_to(v, u); }

inline float len3(__m128 v) { return getx(length3(v)); }

// a - b with x and z brought to the shortest difference around the world. Below
// 256 on both axes the wrap is exactly the identity, so the common case skips it.
inline __m128 wrapped_diff(__m128 a, __m128 b) {
  __m128 d = a - b;
  __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), d);
  if (sign_mask(vcmp_ge(magnitude, _mm_set1_ps(256.0f))) & 5) return wrap_world_delta(d);
  return d;
}
