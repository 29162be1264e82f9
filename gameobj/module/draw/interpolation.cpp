// Objects between the two render states.
#include <cmath>

#include "../standIn.h"
#include "worldDraw.h"

namespace stand_in {

namespace {

constexpr float WORLD_SIZE = 512;

float torus_offset(float d) { return d - WORLD_SIZE * std::nearbyint(d / WORLD_SIZE); }

}  // namespace

Matrix44 interpolated_tm(const Transform* older, const Transform& newer, float k, __m128 eye) {
  __m128 pos = newer.pos, rot = newer.rot;
  float scale = newer.scl;
  if (older) {
    // Backwards from the newer state, so k = 1 is exactly where the object is.
    __m128 d = newer.pos - older->pos;
    d = make_vec4(torus_offset(getx(d)), gety(d), torus_offset(getz(d)), 0);
    pos = newer.pos - d * (1 - k);
    __m128 from = getx(dot4(older->rot, newer.rot)) < 0 ? vzero() - older->rot : older->rot;
    rot = quat_nlerp(from, newer.rot, k);
    scale = older->scl + (newer.scl - older->scl) * k;
  }
  float x = getx(eye) + torus_offset(getx(pos) - getx(eye));
  float z = getz(eye) + torus_offset(getz(pos) - getz(eye));
  return Matrix44(rot, make_vec4(x, gety(pos), z, 1), scale);
}

}  // namespace stand_in
