// For orthographic matrices the rows of the inverse are the images of the clip
// axes, so their directions are the true face normals of the view volume.
#include "misc/qy_clipPlanes.h"

vec4float cur_clip_planes[6];
int num_clip_planes = 0;

namespace {

__m128 make_plane(__m128 n, float d) { return make_vec4(getx(n), gety(n), getz(n), d); }

// A plane through `point` whose normal is the normalised edge cross product.
__m128 plane_through(__m128 e0, __m128 e1, __m128 point) {
  __m128 n = normalize3(cross(e0, e1));
  return make_plane(n, -getx(dot3(n, point)));
}

// Faces at clip coordinate +1 and -1 along the inverse's row `axis`.
void set_face_pair(int at, const Matrix44& inv, int axis) {
  __m128 n = normalize3(inv[axis]);
  cur_clip_planes[at] = make_plane(n, -getx(dot3(n, inv[3] + inv[axis])));
  cur_clip_planes[at + 1] = make_plane(vzero() - n, getx(dot3(n, inv[3] - inv[axis])));
}

}  // namespace

void set_frustum_planes(const Matrix44& camera, const Matrix44& projection) {
  __m128 right = camera[0] / getx(projection[0]), up = camera[1] / gety(projection[1]);
  __m128 forward = camera[2], pos = camera[3];
  // Edge rays to the far corners, taken as far point minus position.
  auto ray = [&](__m128 dir) { return (pos + dir * 128.0f) - pos; };
  __m128 bl = ray(forward - right - up), tl = ray(forward - right + up);
  __m128 tr = ray(forward + right + up), br = ray(forward + right - up);
  cur_clip_planes[0] = plane_through(bl, tl, pos);
  cur_clip_planes[1] = plane_through(tr, br, pos);
  cur_clip_planes[2] = plane_through(br, bl, pos);
  cur_clip_planes[3] = plane_through(tl, tr, pos);
  num_clip_planes = 4;
}

void set_ortho_planes(const Matrix44& m) {
  Matrix44 inv = m.inverse();
  set_face_pair(0, inv, 0);
  set_face_pair(2, inv, 1);
  num_clip_planes = 4;
}

void set_ortho_planes(const Matrix44& m, float z0, float z1) {
  Matrix44 inv = m.inverse();
  __m128 nz = normalize3(inv[2]);
  cur_clip_planes[0] = make_plane(vzero() - nz, getx(dot3(nz, inv[3] + inv[2] * z0)));
  cur_clip_planes[1] = make_plane(nz, -getx(dot3(nz, inv[3] + inv[2] * z1)));
  set_face_pair(2, inv, 0);
  set_face_pair(4, inv, 1);
  num_clip_planes = 6;
}
