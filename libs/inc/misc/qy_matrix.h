// 4 x 4 matrices of four SSE rows in the Direct3D row-vector convention: rows 0-2
// are the transformed x, y and z axes, row 3 the translation (w 1), and a point p
// maps to the row vector p x M = p.x*row0 + p.y*row1 + p.z*row2 + p.w*row3.
#pragma once

#include "misc/qy_quat.h"
#include "misc/qy_vec4.h"

struct alignas(16) Matrix44 {
  __m128 r[4];

  Matrix44() : r{make_vec4(1, 0, 0, 0), make_vec4(0, 1, 0, 0), make_vec4(0, 0, 1, 0), make_vec4(0, 0, 0, 1)} {}
  Matrix44(__m128 r0, __m128 r1, __m128 r2, __m128 r3) : r{r0, r1, r2, r3} {}
  // Rotation of the unit quaternion q scaled by `scale`, then moved to `position`.
  Matrix44(__m128 q, __m128 position, float scale)
      : r{quat_axis_x(q) * scale, quat_axis_y(q) * scale, quat_axis_z(q) * scale, position} {}

  __m128& operator[](int i) { return r[i]; }
  const __m128& operator[](int i) const { return r[i]; }

  // Adjugate over determinant; a singular matrix gives infinite or undefined lanes.
  Matrix44 inverse() const;
};

// v.x*M[0] + v.y*M[1] + v.z*M[2] + v.w*M[3]
inline __m128 transform4(__m128 v, const Matrix44& m) {
  return splat_x(v) * m.r[0] + splat_y(v) * m.r[1] + splat_z(v) * m.r[2] + splat_w(v) * m.r[3];
}

// With row vectors p x (a x b) applies a first, then b.
inline Matrix44 operator*(const Matrix44& a, const Matrix44& b) {
  return Matrix44(transform4(a.r[0], b), transform4(a.r[1], b), transform4(a.r[2], b), transform4(a.r[3], b));
}

// Scales by s along the unit direction d and leaves the perpendicular plane alone.
inline Matrix44 scale_along_matrix(__m128 d, float s) {
  __m128 k = d * (s - 1.0f);
  return Matrix44(make_vec4(1, 0, 0, 0) + splat_x(k) * d, make_vec4(0, 1, 0, 0) + splat_y(k) * d,
                  make_vec4(0, 0, 1, 0) + splat_z(k) * d, make_vec4(0, 0, 0, 1));
}
