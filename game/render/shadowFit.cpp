// Fitting the shadow cascades and the overview: pure maths on the camera and
// the light, so the fit is tested without a device.
#include <cmath>

#include "shadowMaps.h"

namespace {

// Computes, from the camera and the light, the matrices that draw and look up the shadow maps. For
// a cascade, the eight corners of a frustum slice are boxed in light space at several rotations
// about the light, and the smallest box gives the view, the projection and the lookup transform.
// The overview needs no search: it is a fixed 512-unit square around the camera's rounded
// position. Matrices act on row vectors, so the translation is row 3 and products apply left to
// right.
struct LightBox {
  __m128 lo, hi;
  float area() const { return (getx(hi) - getx(lo)) * (gety(hi) - gety(lo)); }
};

// The light frame's rows X, Y, Z = L and the origin, as a light-to-world matrix.
Matrix44 light_frame(__m128 x, __m128 y, __m128 l, __m128 origin) {
  return Matrix44(x, y, _mm_and_ps(l, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))),
                  _mm_or_ps(_mm_and_ps(origin, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))),
                            make_vec4(0, 0, 0, 1)));
}

LightBox light_box(const __m128* corners, const Matrix44& worldToLight) {
  LightBox b{transform4(corners[0], worldToLight), transform4(corners[0], worldToLight)};
  for (int i = 1; i < 8; i++) {
    __m128 p = transform4(corners[i], worldToLight);
    b.lo = vmin(b.lo, p), b.hi = vmax(b.hi, p);
  }
  return b;
}

void frustum_slice(const Matrix44& cam, const Matrix44& proj, float n, float f, __m128* corners) {
  __m128 r = cam[0] / getx(proj[0]), u = cam[1] / gety(proj[1]);
  __m128 pos = _mm_or_ps(_mm_and_ps(cam[3], _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))), make_vec4(0, 0, 0, 1));
  for (int i = 0; i < 8; i++) {
    float d = i < 4 ? n : f;
    // Bit 0 of i picks right, bit 1 up and bit 2 the far end: corner 5 is far, right, down. With n
    // = 0 the four near corners all fall on the camera position.
    __m128 dir = cam[2] + ((i & 1) ? r : -r) + ((i & 2) ? u : -u);
    corners[i] = pos + _mm_and_ps(dir * d, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
  }
}

Matrix44 ortho_box(float sx, float sy, float zn, float zf) {
  float k = 1.0f / (zf - zn);
  return Matrix44(make_vec4(2 / sx, 0, 0, 0), make_vec4(0, 2 / sy, 0, 0), make_vec4(0, 0, k, 0),
                  make_vec4(0, 0, -zn * k, 1));
}

__m128 round_units(__m128 v) { return _mm_cvtepi32_ps(_mm_cvtps_epi32(v)); }

}  // namespace

__m128 shadow_reference_axis(__m128 l) {
  // An axis nearly parallel to the light would make the cross product vanish, so within about 26
  // degrees of vertical Z takes over from Y.
  return fabsf(gety(l)) < 0.9f ? make_vec4(0, 1, 0, 0) : make_vec4(0, 0, 1, 0);
}

// A level camera gets 256, one looking straight down 384.
float shadow_last_cascade_far(__m128 forward) { return fabsf(gety(forward)) * 128.0f + 256.0f; }

ShadowCascadeFit compute_shadow_cascade(const Matrix44& camera, const Matrix44& proj, __m128 light, float nearDist,
                                        float farDist, int x, int y, int w, int h, int size) {
  __m128 corners[8];
  frustum_slice(camera, proj, nearDist, farDist, corners);
  __m128 ax = normalize3(cross(shadow_reference_axis(light), light));
  __m128 ay = cross(light, ax);
  Matrix44 best = light_frame(ax, ay, light, camera[3]).inverse();
  LightBox box = light_box(corners, best);
  ShadowCascadeFit fit;
  fit.angle = 0;
  // Turning a box by 90 degrees only swaps its sides, so 0 to 80 covers every case at this step.
  // The strict comparison below keeps the smaller angle on a tie.
  for (int deg = 10; deg <= 80; deg += 10) {
    float a = float(deg) * 0.017453292519943295f, c = cosf(a), s = sinf(a);
    Matrix44 toLight = light_frame(ax * c + ay * s, ay * c - ax * s, light, camera[3]).inverse();
    LightBox b = light_box(corners, toLight);
    if (b.area() < box.area()) box = b, best = toLight, fit.angle = float(deg);
  }
  // The padding also covers the rounding of the centre, which shifts the box by up to half a unit:
  // an extent of 100 gives 102, so 51 each side where 50.5 is needed.
  float sx = (getx(box.hi) - getx(box.lo)) * 1.01f + 1, sy = (gety(box.hi) - gety(box.lo)) * 1.01f + 1;
  float dz = getz(box.hi) - getz(box.lo);
  fit.view = best;
  fit.view.r[3] = best[3] - _mm_and_ps(round_units((box.lo + box.hi) * 0.5f),
                                       _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
  // The range runs 128 units further along the light, to take in casters beyond the slice on that
  // side. For dz = 100 it is -51 to 179.
  fit.proj = ortho_box(sx, sy, -0.51f * dz, 0.51f * dz + 128);
  float fs = float(size), kx = (float(w) / fs) / sx, ky = (float(h) / fs) / sy;
  // Maps the box onto its viewport in the map, half a texel in, with v flipped. Depth is left in
  // world units, not scaled to 0..1 as in fit.proj.
  Matrix44 s(make_vec4(kx, 0, 0, 0), make_vec4(0, -ky, 0, 0), make_vec4(0, 0, 1, 0),
             make_vec4((float(x) + 0.5f) / fs + float(w) / fs / 2, (float(y) + 0.5f) / fs + float(h) / fs / 2, 0, 1));
  fit.tm = fit.view * s;
  fit.params[0] = kx, fit.params[1] = ky;
  return fit;
}

void compute_shadow_overview(__m128 camPos, int size, Matrix44& view, Matrix44& proj, Matrix44& tm) {
  float cx = rintf(getx(camPos)), cz = rintf(getz(camPos));
  // View x is world z - cz, view y is world x - cx and depth is the height. The projection takes
  // heights of -512 to 512 to 0..1, while tm keeps the height itself as its third coordinate.
  view = Matrix44(make_vec4(0, 1, 0, 0), make_vec4(0, 0, 1, 0), make_vec4(1, 0, 0, 0), make_vec4(-cz, -cx, 0, 1));
  proj = Matrix44(make_vec4(1.0f / 256, 0, 0, 0), make_vec4(0, 1.0f / 256, 0, 0), make_vec4(0, 0, 1.0f / 1024, 0),
                  make_vec4(0, 0, 0.5f, 1));
  float half = 0.5f + 0.5f / float(size);
  tm = Matrix44(make_vec4(0, -1.0f / 512, 0, 0), make_vec4(0, 0, 1, 0), make_vec4(1.0f / 512, 0, 0, 0),
                make_vec4(-cz / 512 + half, cx / 512 + half, 0, 1));
}
