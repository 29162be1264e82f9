// Models bent along the curve from an object to the next one of its chain.
#include "../standIn.h"
#include "instLodParams.h"
#include "instRecords.h"
#include "pcloudRender.h"
#include "worldDraw.h"

namespace stand_in {

namespace {

void store3(float* out, __m128 v) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  out[0] = f[0], out[1] = f[1], out[2] = f[2];
}

// The curve's tangent at an end: the object's z axis, as long as the chord so
// the bend stays even whatever the distance; w is the object's scale, the
// model's width there.
void store_tangent(float* out, const Matrix44& tm, float chord) {
  float scale = getx(length3(tm.r[0]));
  store3(out, normalize3(tm.r[2]) * chord);
  out[3] = scale;
}

uint32_t packed_up(const Matrix44& tm) {
  __m128 up = normalize3(tm.r[1]) * 0.5f + _mm_set1_ps(0.5f);
  return vec4_to_color(make_vec4(getx(up), gety(up), getz(up), 1)).u;
}

}  // namespace

void queue_spline(PCloudModel* model, const Matrix44& from, const Matrix44& to, D3dColor tint0, D3dColor tint1) {
  __m128 p0 = from.r[3], p1 = to.r[3];
  PCloudLod* lod = model->getLod(calc_lod_scale_from_point((p0 + p1) * 0.5f));
  if (!lod) return;  // grabbed during this pass, or a cloud without points
  float chord = getx(length3(p1 - p0));
  PCloudSplineInstance rec;
  store3(rec.p0, p0);
  store3(rec.p1, p1);
  store_tangent(rec.t0, from, chord);
  store_tangent(rec.t1, to, chord);
  rec.up0 = packed_up(from), rec.up1 = packed_up(to);
  rec.tint0 = tint0.u, rec.tint1 = tint1.u;
  for (PCloudInstancer* chunk : lod->instancers) memcpy(chunk->instances.alloc(sizeof rec), &rec, sizeof rec);
}

}  // namespace stand_in
