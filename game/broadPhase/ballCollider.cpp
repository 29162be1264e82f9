/*
 * Tests a ball against the collider's balls one by one, each taken to world space first, with no
 * state kept between calls. hitTest stops at the first contact, while collideBall goes through
 * them all to choose the one to report. bilinear_closest_point stands apart and works on a height
 * patch.
 */
#include "ballCollider.h"

#include <algorithm>
#include <cfloat>

#include "misc/qy_worldWrap.h"

namespace {

// The w lane holds the radius, so 1 replaces it for the translation to apply.
__m128 world_centre(__m128 ball, const Matrix44& tm) {
  return transform4(select_lanes(_mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)), ball, _mm_set1_ps(1.0f)), tm);
}

__m128 xyz_only(__m128 v) { return vand(v, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))); }

}  // namespace

__m128 BallCollider::computeBox(const Matrix44& tm, float scale) const {
  __m128 lo = _mm_set1_ps(FLT_MAX), hi = _mm_set1_ps(-FLT_MAX);
  for (__m128 b : balls) {
    __m128 c = world_centre(b, tm);
    __m128 rb = splat_w(b) * scale;
    lo = vmin(lo, c - rb);
    hi = vmax(hi, c + rb);
  }
  return _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
}

bool BallCollider::hitTest(__m128 pos, float radius, const Matrix44& tm, float scale) const {
  for (__m128 b : balls) {
    __m128 c = world_centre(b, tm);
    float r = getw(b) * scale + radius;
    __m128 delta = wrap_world_delta(pos - c);
    if (r * r >= getx(dot3(delta, delta))) return true;
  }
  return false;
}

bool BallCollider::collideBall(__m128 pos, float radius, __m128& hitPoint, __m128& colliderPoint,
                               const Matrix44& tm, float scale, bool flat) const {
  // Starting at 0 admits only penetration: balls that just touch give m = 0 and miss here, though
  // hitTest counts them.
  float best = 0.0f;
  for (__m128 b : balls) {
    __m128 c = world_centre(b, tm);
    float rb = getw(b) * scale;
    float r = rb + radius;
    __m128 delta = xyz_only(wrap_world_delta(pos - c));
    if (flat) delta = vand(delta, _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0)));
    // Distance 4 within reach 5 gives -9 and beats distance 1 within reach 2, which gives -3,
    // though both overlap by 1.
    float m = getx(dot3(delta, delta)) - r * r;
    if (!(m < best)) continue;
    best = m;
    __m128 n = normalize3(delta);
    hitPoint = pos - n * radius;
    colliderPoint = c + n * rb;
  }
  return best < 0.0f;
}

void BallCollider::delRef() {
  if (refCount-- == 1) delete this;
}

void bilinear_closest_point(float& u, float& v, __m128 p, float h00, float h10, float h01, float h11,
                            int iterations) {
  float px = getx(p), py = gety(p), pz = getz(p);
  float k = h00 - h10 - h01 + h11;
  for (int i = 0; i < iterations; i++) {
    float h0 = h00 + v * (h01 - h00);
    // At fixed v the patch is the line h0 + u * su: with h0 = 0, su = 1, px = 0.2 and py = 0.6, u
    // becomes 0.8 / 2 = 0.4.
    float su = (h10 - h00) + v * k;
    u = std::clamp(((py - h0) * su + px) / (su * su + 1.0f), 0.0f, 1.0f);
    h0 = h00 + u * (h10 - h00);
    float sv = (h01 - h00) + u * k;
    v = std::clamp(((py - h0) * sv + pz) / (sv * sv + 1.0f), 0.0f, 1.0f);
  }
}
