// The steering direction maps: 16 slots around the object, slot i at angle
// i * pi/8 from +x towards +z. Game logic and scripts feed them, so non-finite
// arguments change nothing and huge spans cost bounded work.
#include <cmath>

#include "gen/gameobjWorldState.h"
#include "misc/qy_rounding.h"

namespace {

constexpr double SLOTS_PER_RADIAN = 2.5464790894703255;  // 8/pi
constexpr float HALF_BIAS = 0.49999988f;

float& slot(DirMap& map, int64_t i) { return map[i & 15]; }

bool finite(float a, float b, float c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

// Slot i rises to (1 - t^2) * weight. The value is a function of |i - c| only, so
// for each slot the nearest integer of the range and the two ends of the range
// reach every maximum; a wide range visits those alone.
void raise_bump(DirMap& map, int64_t lo, int64_t hi, float c, float weight, float radius) {
  float inv = 1.0f / radius;
  auto raise = [&](int64_t i) {
    float t = (float(i) - c) * inv;
    float& s = slot(map, i);
    s = fmaxf(s, (1.0f - t * t) * weight);
  };
  if (hi - lo < 64) {
    for (int64_t i = lo; i <= hi; i++) raise(i);
    return;
  }
  int64_t near = c <= float(lo) ? lo : c >= float(hi) ? hi : std::llround(c);
  for (int64_t k = 0; k < 16; k++) {
    raise(lo + k);
    raise(hi - k);
    for (int64_t i : {near - 8 + k, near + k}) if (i >= lo && i <= hi) raise(i);
  }
}

// Slots lo .. hi - 1 each multiplied by factor, wrapping. Only an obstacle
// that covers the object many times over wraps more than a few turns; its
// slots take the power at once.
void lower_span(DirMap& map, int64_t lo, int64_t hi, float factor) {
  constexpr int64_t STEPWISE_TURNS = 64;
  int64_t span = hi - lo;
  for (int64_t k = 0; k < 16 && k < span; k++) {
    float& s = slot(map, lo + k);
    int64_t times = (span - k + 15) / 16;
    if (times > STEPWISE_TURNS) {
      s *= powf(factor, float(times));
      continue;
    }
    for (; times > 0; times--) s *= factor;
  }
}

// Into (-256, 256]: the world is a 512-unit torus.
float wrap_torus(float v) {
  float u = (v / 512.0f - truncf(v / 512.0f)) * 512.0f;
  if (u > 256.0f) u -= 512.0f;
  if (u <= -256.0f) u += 512.0f;
  return u;
}

}  // namespace

void SteeringFields::mapBlurred(float c, float weight, float radius) {
  if (!finite(c, weight, radius)) return;
  if (radius <= 1.0f) {
    int i0 = int_round(c - HALF_BIAS);
    float f = c - float(i0);
    slot(targetMap, i0) = fmaxf(slot(targetMap, i0), (1.0f - f) * weight);
    slot(targetMap, i0 + 1) = fmaxf(slot(targetMap, i0 + 1), f * weight);
    return;
  }
  int64_t lo = int_round(c - radius + HALF_BIAS), hi = int_round(c + radius - HALF_BIAS);
  raise_bump(targetMap, lo, hi, c, weight, radius);
}

void SteeringFields::mapTargetDir(__m128 d, float side) {
  float dx = getx(d), dz = getz(d);
  float d2 = dx * dx + dz * dz;
  float a = atan2f(dz, dx);
  float r = 3.0f * (1.0f + sqrtf(fminf(d2 / 65536.0f, 1.0f)));
  float weight = 1.0f / (d2 + 1.0f);
  mapBlurred(float(a * SLOTS_PER_RADIAN + r * side), weight, r);
}

void SteeringFields::mapObstacle(float distSq, __m128 delta, float radius) {
  float dy = gety(delta);
  if (!finite(distSq, radius, dy) || !std::isfinite(getx(delta)) || !std::isfinite(getz(delta))) return;
  if (distSq < 0.001f) return;
  if (obstacleBottom > dy)
    radius -= obstacleBottom - dy;
  else if (dy > obstacleTop)
    radius -= dy - obstacleTop;
  if (radius <= 0.0f) return;
  float a = float(atan2f(getz(delta), getx(delta)) * SLOTS_PER_RADIAN);
  float half = float(SLOTS_PER_RADIAN / sqrtf(distSq) * radius);
  int64_t lo = int_round(a - half - HALF_BIAS), hi = int_round(a + half + HALF_BIAS);
  if (lo >= hi) return;
  float factor = 1.0f - 1.0f / (distSq * 0.001f + 1.0f);
  lower_span(obstacleMap, lo, hi, factor);
}

void SteeringFields::mapObstacleObj(const GameObj_Stored& obj, __m128 ownPos) {
  const Transform* t = obj.getTransform();
  if (!t) return;
  if (const PhysBody* body = obj.getPhysBody(); body && (body->getDisabled() || body->getIgnoreObstacle())) return;
  auto map_ball = [&](__m128 centre, float ballRadius, const Matrix44& m) {
    __m128 delta = transform4(make_vec4(getx(centre), gety(centre), getz(centre), 1.0f), m) - ownPos;
    float dx = wrap_torus(getx(delta)), dy = gety(delta), dz = wrap_torus(getz(delta));
    mapObstacle(dx * dx + dy * dy + dz * dz, make_vec4(dx, dy, dz, getw(delta)), ballRadius * t->scl + obstacleRadius);
  };
  Matrix44 m = t->computeTM();
  if (const RigidCollider* rc = obj.getRigidCollider(); rc && rc->collider)
    for (__m128 ball : rc->collider->balls) map_ball(ball, getw(ball), m);
  if (const SingleBallCollider* sb = obj.getSingleBallCollider()) map_ball(sb->ball, getw(sb->ball), m);
}

namespace {

// The direction of each slot, i * pi/8 from +x towards +z, computed once.
struct SlotDirections {
  __m128 dir[16];
  SlotDirections() {
    for (int i = 0; i < 16; i++) {
      float angle = float(i) * 0.39269909f;
      dir[i] = make_vec4(cosf(angle), 0.0f, sinf(angle), 0.0f);
    }
  }
};
const SlotDirections slot_directions;

}  // namespace

__m128 SteeringFields::getSteeringDir() const {
  __m128 s = vzero();
  for (int i = 0; i < 16; i++) s = s + slot_directions.dir[i] * steeringMap[i];
  float x = getx(s), y = gety(s), z = getz(s);
  float lenSq = x * x + y * y + z * z;
  if (lenSq < 1e-10f) return vzero();
  return s * _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(lenSq)));
}
