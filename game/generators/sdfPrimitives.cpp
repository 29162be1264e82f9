/*
 * Evaluates signed distances, negative inside, for a sphere, a capsule and a plane, leaving in
 * grad an outward direction that is not normalised, so callers scale it themselves.
 */
#include "sdfPrimitives.h"

#include <cmath>

#include "misc/qy_fatal.h"

void sdf_unbounded(const char* what, int line) { fatal("voxelGrowth(%d): failed ASSERT(!\"%s\")", line, what); }

namespace {
__m128 r3(float r) { return _mm_setr_ps(r, r, r, 0.0f); }
}  // namespace

void SphereSDF::getBounds(__m128& min, __m128& max) const {
  min = _mm_sub_ps(centre, r3(radius));
  max = _mm_add_ps(centre, r3(radius));
}

float SphereSDF::distance(__m128 p, __m128& grad) const {
  grad = _mm_sub_ps(p, centre);
  return length3f(grad) - radius;
}

CapsuleSDF::CapsuleSDF(__m128 a, __m128 b, float radius) : a(a), b(b), axis(_mm_sub_ps(b, a)), radius(radius) {
  float lenSq = dot3f(axis, axis);
  if (lenSq <= 1e-6f) {
    axis = _mm_setr_ps(0.0f, 1e-5f, 0.0f, 0.0f);
    lenSq = 1e-10f;
  }
  axisOverLenSq = _mm_div_ps(axis, _mm_set1_ps(lenSq));
}

void CapsuleSDF::getBounds(__m128& min, __m128& max) const {
  min = _mm_sub_ps(_mm_min_ps(a, b), r3(radius));
  max = _mm_add_ps(_mm_max_ps(a, b), r3(radius));
}

float CapsuleSDF::distance(__m128 p, __m128& grad) const {
  __m128 pa = _mm_sub_ps(p, a);
  // With a = (0,0,0), b = (0,4,0), radius 1 and p = (2,6,0), t is 24/16, clamped to 1; grad is
  // (2,2,0) and the distance about 1.83.
  float t = std::fmin(std::fmax(dot3f(pa, axisOverLenSq), 0.0f), 1.0f);
  grad = _mm_sub_ps(pa, _mm_mul_ps(_mm_set1_ps(t), axis));
  return length3f(grad) - radius;
}

__m128 PlaneSDF::fromNormalAndPoint(__m128 normal, __m128 point) {
  alignas(16) float n[4];
  _mm_store_ps(n, normal);
  // Normal (0,1,0,0) through (0,5,0) gives w = -5, so a query at height 7 with w = 1 yields 2.
  return _mm_setr_ps(n[0], n[1], n[2], n[3] - dot3f(normal, point));
}

void PlaneSDF::getBounds(__m128&, __m128&) const { sdf_unbounded("PlaneSDF is unbounded", __LINE__); }

float PlaneSDF::distance(__m128 p, __m128& grad) const {
  __m128 m = _mm_mul_ps(p, plane);
  alignas(16) float v[4];
  _mm_store_ps(v, m);
  grad = _mm_and_ps(plane, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
  return v[0] + v[1] + v[2] + v[3];
}
