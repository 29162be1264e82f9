/*
 * Places a child field in space through a matrix of four rows and its inverse. The constructor
 * builds both once and refuses a matrix it cannot invert. Queries then go through the inverse into
 * the child's space, while the child's bounds and gradient come back through the forward matrix.
 * Query points need w = 1 for the position to take part.
 */
#include "transformSDF.h"

#include <cmath>
#include <cstdio>

#include "zell/runtime/zellValue.h"

namespace {

__m128 splat(__m128 v, int lane) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return _mm_set1_ps(f[lane]);
}

// v.x * r[0] + v.y * r[1] + v.z * r[2] + v.w * r[3]
__m128 mul_rows(__m128 v, const __m128 r[4]) {
  __m128 s = _mm_mul_ps(splat(v, 0), r[0]);
  s = _mm_add_ps(s, _mm_mul_ps(splat(v, 1), r[1]));
  s = _mm_add_ps(s, _mm_mul_ps(splat(v, 2), r[2]));
  return _mm_add_ps(s, _mm_mul_ps(splat(v, 3), r[3]));
}

}  // namespace

// The w lanes stay 0, so only the position row feeds a transformed point's w. With row vectors, q
// = (0, 0, 0.7071, 0.7071) and unit scale give row 0 = (0, -1, 0): the x axis goes to minus y.
void quat_rows(__m128 q, __m128 s, __m128 rows[3]) {
  alignas(16) float v[4], k[4];
  _mm_store_ps(v, q);
  _mm_store_ps(k, s);
  float x = v[0], y = v[1], z = v[2], w = v[3];
  rows[0] = _mm_mul_ps(_mm_set1_ps(k[0]),
                       _mm_setr_ps(2 * (x * x + w * w) - 1, 2 * (x * y - z * w), 2 * (x * z + y * w), 0.0f));
  rows[1] = _mm_mul_ps(_mm_set1_ps(k[1]),
                       _mm_setr_ps(2 * (y * x + z * w), 2 * (y * y + w * w) - 1, 2 * (y * z - x * w), 0.0f));
  rows[2] = _mm_mul_ps(_mm_set1_ps(k[2]),
                       _mm_setr_ps(2 * (z * x - y * w), 2 * (z * y + x * w), 2 * (z * z + w * w) - 1, 0.0f));
}

// Works on a copy of m and writes out only on success, so a failed call leaves out as it was.
bool invert_rows(const __m128 m[4], __m128 out[4]) {
  alignas(16) float a[16];
  for (int r = 0; r < 4; r++) _mm_store_ps(a + 4 * r, m[r]);
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expands along the first row, reusing the cofactors already in inv's first column. For a
  // uniform scale of 2 with position w = 1, det is 8 and inv[0] is 4, which becomes 0.5.
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  if (det == 0.0f || !std::isfinite(det)) return false;
  float k = 1.0f / det;
  for (float& v : inv) {
    v *= k;
    // A tiny but nonzero det can still overflow 1 / det or a product, so each element is checked
    // as well.
    if (!std::isfinite(v)) return false;
  }
  for (int r = 0; r < 4; r++) out[r] = _mm_loadu_ps(inv + 4 * r);
  return true;
}

TransformSDF::TransformSDF(GenericSDF* child, __m128 position, __m128 rotation, __m128 scale) : child(child) {
  quat_rows(rotation, scale, xform);
  // The position's w is the only nonzero entry of its column, so a w of 0 makes the matrix
  // singular and ends in the script error below.
  xform[3] = position;
  if (!invert_rows(xform, invXform)) {
    alignas(16) float p[4], q[4], s[4];
    _mm_store_ps(p, position);
    _mm_store_ps(q, rotation);
    _mm_store_ps(s, scale);
    char text[320];
    snprintf(text, sizeof text,
             "TransformSDF matrix has no inverse (position %g %g %g %g, rotation %g %g %g %g, scale %g %g %g)", p[0],
             p[1], p[2], p[3], q[0], q[1], q[2], q[3], s[0], s[1], s[2]);
    throw_zell_error(text);
  }
  alignas(16) float s[4];
  _mm_store_ps(s, scale);
  // Magnitudes are used so that a mirroring scale still gives a positive factor: (1, -3, 2) gives
  // 3. A negative factor would swap inside and outside.
  maxScale = std::fmax(std::fmax(std::fmax(std::fabs(s[0]), std::fabs(s[1])), std::fabs(s[2])), 0.0f);
  // The reference is taken last, because the destructor that releases it does not run for an
  // object whose constructor failed.
  child->addRef();
}

// Adds up the smallest and largest contribution of each child axis instead of transforming eight
// corners. For row 0 = (0, -1, 0) and child x from -1 to 2, the y contributions are 1 and -2, so
// min.y drops by 2 and max.y rises by 1.
void TransformSDF::getBounds(__m128& min, __m128& max) const {
  __m128 lo, hi;
  child->getBounds(lo, hi);
  min = max = xform[3];
  for (int i = 0; i < 3; i++) {
    __m128 u = _mm_mul_ps(xform[i], splat(lo, i)), v = _mm_mul_ps(xform[i], splat(hi, i));
    min = _mm_add_ps(min, _mm_min_ps(u, v));
    max = _mm_add_ps(max, _mm_max_ps(u, v));
  }
}

float TransformSDF::distance(__m128 p, __m128& grad) const {
  __m128 g;
  // A unit sphere scaled by (1, 1, 3) and queried at (2, 0, 0) has child distance 1 and reports 3,
  // although the surface is 1 away.
  float d = child->distance(mul_rows(p, invXform), g) * maxScale;
  // The gradient is a pure direction while its w is 0; any other w would mix in the position row.
  // Its length is scaled too.
  grad = mul_rows(g, xform);
  return d;
}
