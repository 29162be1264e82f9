// Quaternions as `__m128` (x, y, z, w), w the scalar part.
//
// The conventions are fixed by `quat_mul` and `quat_rotate`: rotating by
// quat_mul(a, b) rotates by b first, then by a, and the rotation rows below (the
// rows of `Matrix44`) describe the same rotation of a row vector as `quat_rotate`.
#pragma once

#include <cmath>

#include "misc/qy_vec4.h"

inline __m128 quat_identity() { return make_vec4(0, 0, 0, 1); }
inline __m128 quat_conj(__m128 q) { return q * make_vec4(-1, -1, -1, 1); }

inline __m128 quat_mul(__m128 a, __m128 b) {
  float ax = getx(a), ay = gety(a), az = getz(a), aw = getw(a);
  float bx = getx(b), by = gety(b), bz = getz(b), bw = getw(b);
  return make_vec4(aw * bx + ax * bw - ay * bz + az * by,
                   aw * by + ay * bw + ax * bz - az * bx,
                   aw * bz + az * bw - ax * by + ay * bx,
                   aw * bw - ax * bx - ay * by - az * bz);
}

// The turn by a, then by b (quat_mul(b, a) with its terms summed in this order).
inline __m128 quat_then(__m128 a, __m128 b) {
  float ax = getx(a), ay = gety(a), az = getz(a), aw = getw(a);
  float bx = getx(b), by = gety(b), bz = getz(b), bw = getw(b);
  return make_vec4(aw * bx + ax * bw + ay * bz - az * by,
                   aw * by - ax * bz + ay * bw + az * bx,
                   aw * bz + ax * by - ay * bx + az * bw,
                   aw * bw - ax * bx - ay * by - az * bz);
}

// e = v x u + w*v; v + 2*(e x u), with u the vector part of q.
inline __m128 quat_rotate(__m128 q, __m128 v) {
  __m128 e = cross(v, q) + v * getw(q);
  return v + cross(e, q) * 2.0f;
}

// The turn that carries direction a onto b; zero for opposite or zero vectors.
inline __m128 quat_from_to(__m128 a, __m128 b) {
  float w = getx(length3(a)) * getx(length3(b)) + getx(dot3(a, b));
  __m128 c = cross(b, a);
  return normalize4(make_vec4(getx(c), gety(c), getz(c), w));
}

// a + (b - a) * t brought back to unit length (zero stays zero); no sign
// correction, so callers that want the short way pass b with dot4(a, b) >= 0.
inline __m128 quat_nlerp(__m128 a, __m128 b, float t) { return normalize4(lerp(a, b, t)); }

inline __m128 quat_rot_x(float angle) { return make_vec4(sinf(angle * 0.5f), 0, 0, cosf(angle * 0.5f)); }
inline __m128 quat_rot_y(float angle) { return make_vec4(0, sinf(angle * 0.5f), 0, cosf(angle * 0.5f)); }
inline __m128 quat_rot_z(float angle) { return make_vec4(0, 0, sinf(angle * 0.5f), cosf(angle * 0.5f)); }

// A zero axis gives (0, 0, 0, cos(angle / 2)).
inline __m128 quat_from_axis_angle(__m128 axis, float angle) {
  __m128 v = normalize3(axis) * sinf(angle * 0.5f);
  return make_vec4(getx(v), gety(v), getz(v), cosf(angle * 0.5f));
}

// Rows of the rotation (w 0): the images of the x, y and z axes.
inline __m128 quat_axis_x(__m128 q) {
  float x = getx(q), y = gety(q), z = getz(q), w = getw(q);
  return make_vec4(2 * (w * w + x * x) - 1, 2 * (x * y - w * z), 2 * (x * z + w * y), 0);
}
inline __m128 quat_axis_y(__m128 q) {
  float x = getx(q), y = gety(q), z = getz(q), w = getw(q);
  return make_vec4(2 * (x * y + w * z), 2 * (w * w + y * y) - 1, 2 * (y * z - w * x), 0);
}
inline __m128 quat_axis_z(__m128 q) {
  float x = getx(q), y = gety(q), z = getz(q), w = getw(q);
  return make_vec4(2 * (x * z - w * y), 2 * (y * z + w * x), 2 * (w * w + z * z) - 1, 0);
}

// (cos 2*pi*t, 0, sin 2*pi*t, 0): a ground-plane direction from a fraction of a turn.
inline __m128 dir_from_turns(float t) {
  float a = t * 6.28318531f;
  return make_vec4(cosf(a), 0, sinf(a), 0);
}
