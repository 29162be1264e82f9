// Geometric routines over `__m128` vectors: bounding spheres, picking, planes and
// the rotation that carries one pair of directions onto another.
#pragma once

#include "misc/qy_vec4.h"

// A sphere around every input (centre x, y, z, radius w); not the minimal one.
// No spheres give the zero vector.
__m128 compute_bounding_sphere(const __m128* spheres, int count);

// Moller-Trumbore, both faces: t in units of the direction's length, or -1 for a
// miss (u and v are then untouched; null pointers are skipped).
float ray_triangle_intersect(__m128 p0, __m128 p1, __m128 p2, const __m128& origin, const __m128& direction,
                             float* u, float* v);

// (n, -n.a) with n the unit normal of (b - a) x (c - a); zero n for collinear points.
__m128 plane_from_points(__m128 a, __m128 b, __m128 c);

// The unit quaternion whose quat_rotate turns a towards c and b towards d; zero
// when a and b are parallel.
__m128 quat_from_motion(__m128 a, __m128 b, __m128 c, const __m128& d);

// (r cos phi, r sin phi, z, 0) with phi = 2 pi u, z = 2v - 1, r = sqrt(1 - z^2):
// uniform on the unit sphere for u, v uniform in [0, 1).
__m128 vector_on_sphere(float u, float v);
// vector_on_sphere(u, v) scaled by the cube root of w: uniform in the unit ball.
__m128 vector_in_sphere(float u, float v, float w);
