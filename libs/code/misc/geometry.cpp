#include "misc/qy_geometry.h"

#include <cmath>

__m128 compute_bounding_sphere(const __m128* spheres, int count) {
  if (count <= 0) return vzero();
  __m128 lo = spheres[0] - splat_w(spheres[0]), hi = spheres[0] + splat_w(spheres[0]);
  for (int i = 1; i < count; i++) {
    lo = vmin(lo, spheres[i] - splat_w(spheres[i]));
    hi = vmax(hi, spheres[i] + splat_w(spheres[i]));
  }
  __m128 centre = (lo + hi) / 2.0f;
  float radius = 0;
  for (int i = 0; i < count; i++) radius = fmaxf(radius, getx(length3(spheres[i] - centre)) + getw(spheres[i]));
  return make_vec4(getx(centre), gety(centre), getz(centre), radius);
}

float ray_triangle_intersect(__m128 p0, __m128 p1, __m128 p2, const __m128& origin, const __m128& direction,
                             float* u, float* v) {
  __m128 e1 = p1 - p0, e2 = p2 - p0;
  __m128 p = cross(direction, e2);
  float det = getx(dot3(e1, p));
  if (det > -1e-6f && det < 1e-6f) return -1.0f;
  __m128 s = origin - p0;
  float uu = getx(dot3(s, p)) / det;
  if (uu < 0.0f || uu > 1.0f) return -1.0f;
  __m128 q = cross(s, e1);
  float vv = getx(dot3(direction, q)) / det;
  if (vv < 0.0f || uu + vv > 1.0f) return -1.0f;
  float t = getx(dot3(e2, q)) / det;
  if (!(t > 0.0f)) return -1.0f;
  if (u) *u = uu;
  if (v) *v = vv;
  return t;
}

__m128 plane_from_points(__m128 a, __m128 b, __m128 c) {
  __m128 n = normalize3(cross(b - a, c - a));
  return make_vec4(getx(n), gety(n), getz(n), -getx(dot3(n, a)));
}

namespace {

// Picks the largest of W, X, Y, Z (strictly, in that order; ties fall through to
// the next) and gives the other three the signs of L's antisymmetric or symmetric
// parts, as in the extraction of a quaternion from a rotation matrix.
void quat_signs_from_map(const float L[3][3], float& W, float& X, float& Y, float& Z) {
  auto sign_of = [](float& c, float s) {
    if (s < 0) c = -c;
  };
  if (W > X && W > Y && W > Z) {
    sign_of(X, L[2][1] - L[1][2]), sign_of(Y, L[0][2] - L[2][0]), sign_of(Z, L[1][0] - L[0][1]);
  } else if (X > Y && X > Z) {
    sign_of(W, L[2][1] - L[1][2]), sign_of(Y, L[0][1] + L[1][0]), sign_of(Z, L[0][2] + L[2][0]);
  } else if (Y > Z) {
    sign_of(W, L[0][2] - L[2][0]), sign_of(X, L[0][1] + L[1][0]), sign_of(Z, L[1][2] + L[2][1]);
  } else {
    sign_of(W, L[1][0] - L[0][1]), sign_of(X, L[0][2] + L[2][0]), sign_of(Y, L[1][2] + L[2][1]);
  }
}

}  // namespace

// L = c s^T + d t^T + m n^T sends a to k*c, b to k*d and n = a x b to k*m; its
// rotation part, read off like a rotation matrix, is the wanted turn.
__m128 quat_from_motion(__m128 a, __m128 b, __m128 c, const __m128& d) {
  __m128 n = cross(a, b), m = cross(c, d), s = cross(b, n), t = cross(n, a);
  float k = getx(dot3(n, n));
  alignas(16) float cv[4], dv[4], mv[4], sv[4], tv[4], nv[4];
  _mm_store_ps(cv, c), _mm_store_ps(dv, d), _mm_store_ps(mv, m);
  _mm_store_ps(sv, s), _mm_store_ps(tv, t), _mm_store_ps(nv, n);
  float L[3][3];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) L[i][j] = cv[i] * sv[j] + dv[i] * tv[j] + mv[i] * nv[j];

  float W = sqrtf(fabsf(k + L[0][0] + L[1][1] + L[2][2]));
  float X = sqrtf(fabsf(k + L[0][0] - L[1][1] - L[2][2]));
  float Y = sqrtf(fabsf(k - L[0][0] + L[1][1] - L[2][2]));
  float Z = sqrtf(fabsf(k - L[0][0] - L[1][1] + L[2][2]));
  quat_signs_from_map(L, W, X, Y, Z);
  float len = sqrtf(X * X + Y * Y + Z * Z + W * W);
  if (len == 0.0f) return vzero();
  return make_vec4(-X, -Y, -Z, W) / len;
}

__m128 vector_on_sphere(float u, float v) {
  // 2 pi u is formed in double precision and rounded to float once.
  float phi = float(u * (2.0 * M_PI));
  float z = 2.0f * v - 1.0f;
  float r = sqrtf(1.0f - z * z);
  return make_vec4(r * cosf(phi), r * sinf(phi), z, 0.0f);
}

__m128 vector_in_sphere(float u, float v, float w) { return vector_on_sphere(u, v) * powf(w, 0.33333334f); }
