// Placement arithmetic of Transform and the player's look rotation.
#include "gen/gameobjWorldState.h"

namespace {

__m128 with_w(__m128 v, float w) { return make_vec4(getx(v), gety(v), getz(v), w); }
__m128 xyz(__m128 v) { return with_w(v, 0.0f); }

}  // namespace

Matrix44 TransformFields::computeTM() const { return Matrix44(rot, pos, scl); }

__m128 TransformFields::toWorldPos(__m128 p) const {
  return with_w(quat_rotate(rot, xyz(p)) * scl + pos, getw(pos));
}

__m128 TransformFields::toWorldDir(__m128 d) const { return xyz(quat_rotate(rot, xyz(d)) * scl); }

__m128 TransformFields::toLocalPos(__m128 p) const {
  return with_w(quat_rotate(quat_conj(rot), xyz(p - pos)) / _mm_set1_ps(scl), 1.0f);
}

__m128 TransformFields::toLocalDir(__m128 d) const {
  return xyz(quat_rotate(quat_conj(rot), xyz(d)) / _mm_set1_ps(scl));
}

// Places this transform, given relative to a parent, under the parent's placement.
void TransformFields::transform(__m128 offset, __m128 rotation, float scale) {
  pos = with_w(quat_rotate(rotation, xyz(pos)) * scale + offset, getw(offset));
  scl *= scale;
  rot = quat_then(rot, rotation);
}

// Roll about z first, then pitch about x, then yaw about y.
__m128 PlayerInputFields::calcRotation() const {
  return quat_then(quat_rot_z(roll), quat_then(quat_rot_x(pitch), quat_rot_y(yaw)));
}
