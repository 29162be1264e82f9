// The vertex data of particles and trails for one frame: records interpolated
// between the two newest states, drawn at their copy nearest the camera.
#include <cstddef>
#include <cstring>

#include "dynVB.h"
#include "fxParticles.h"
#include "fxVertex.h"
#include "sceneView.h"
#include "trailFx.h"

namespace {

// The fraction of the step's motion shown: a particle that began moving during
// the step has done only part of a full advance.
float particle_k(const FxParticle& p, float dt, float ik) {
  if (p.age >= 0.0f) return ik;
  if (ik <= 0.0f) return 0.0f;
  return (p.age + dt) / (dt / ik + p.age);
}

// Written field by field straight into the writer: a record assembled on the
// stack and copied whole stalled on store forwarding.
void write_instance(FxParticleInstance* out, const FxParticle& p, float t, float k, __m128 camera) {
  __m128 pos = p.prevPos + (p.pos - p.prevPos) * k;
  pos = pos + shift_near_camera(pos, camera);
  static_assert(offsetof(FxParticleInstance, size) == 12);
  _mm_storeu_ps(&out->x, pos);  // x, y, z, and w over the size, which follows
  out->size = p.sizeAnim ? p.size * sample_ramp(*p.sizeAnim, t) : p.size;
  out->roll = p.rollAnim ? p.startRoll + p.rollScale * sample_ramp(*p.rollAnim, t) : p.startRoll;
  out->colour = p.colorAnim ? tint_color(p.colour, sample_ramp(*p.colorAnim, t)) : p.colour;
  out->uCentre = p.uCentre, out->vCentre = p.vCentre;
  out->halfU = p.halfCell / 512.0f, out->halfV = -p.halfCell / 256.0f;
}

void write_quad(const FxVertex (&v)[6]) {
  memcpy(common_vb_writer.writePos, v, sizeof(v));
  common_vb_writer.commit(int(sizeof(v)), 2);
}

}  // namespace

// The records go through a cursor of its own, and the writer's position and
// count are brought up to date once per buffer: kept in the writer, they were
// loaded, added to and stored back in memory for every record.
void ParticlePool::render(float dt, float ik) const {
  constexpr int kRecord = int(sizeof(FxParticleInstance));
  DynVBWriter& w = common_vb_writer;
  __m128 camera = cur_view_itm.r[3];
  uint8_t* out = w.writePos;
  const uint8_t* last = w.startPtr + w.vbSize - kRecord;  // the last place a whole record fits
  int written = 0;
  for (const FxParticle& p : items) {
    if (p.isFree()) continue;
    float t = (p.age + dt) / p.life;
    if (!(t >= 0.0f && t <= 1.0f)) continue;
    if (out > last) {
      w.commit(int(out - w.writePos), written);
      w.flush(false);
      out = w.writePos, written = 0;
      last = w.startPtr + w.vbSize - kRecord;
    }
    write_instance(reinterpret_cast<FxParticleInstance*>(out), p, t, particle_k(p, dt, ik), camera);
    out += kRecord, written++;
  }
  w.commit(int(out - w.writePos), written);
}

void TrailFx::render(float ik) const {
  if (count < 1) return;
  constexpr int kPointBytes = 6 * int(sizeof(FxVertex));
  if (common_vb_writer.bytesWritten() + count * kPointBytes > common_vb_writer.vbSize) common_vb_writer.flush(false);
  const __m128 g = getPos(head, ik);
  const __m128 s = shift_near_camera(g, cur_view_itm.r[3]);
  const __m128 at = g + s;
  const D3dColor h = points[head].colour;
  if (headSize > 0.0f) {
    __m128 R = cur_view_itm.r[0] * headSize, U = cur_view_itm.r[1] * headSize;
    write_quad({fx_vertex(at - R + U, h, 0, 0.25f, texZ), fx_vertex(at - R - U, h, 0, 0.5f, texZ),
                fx_vertex(at + R + U, h, 0.125f, 0.25f, texZ), fx_vertex(at - R - U, h, 0, 0.5f, texZ),
                fx_vertex(at + R - U, h, 0.125f, 0.5f, texZ), fx_vertex(at + R + U, h, 0.125f, 0.25f, texZ)});
  }
  float u = (uSpeed * 0.05f + uScale * 0.0625f) * ik + uOffset;
  __m128 side = points[head].side;
  __m128 pPlus = at + side, pMinus = at - side;
  D3dColor prev = 0;
  for (int n = count - 1, i = (head + 1) % kTrailPoints; n >= 1; n--, i = (i + 1) % kTrailPoints) {
    __m128 b = getPos(i, ik) + s;
    __m128 qPlus = b + points[i].side, qMinus = b - points[i].side;
    D3dColor e = n == 1 ? D3dColor(0) : tint_color(points[i].colour, sample_ramp(*ramp, float(n) / float(count - 1)));
    float u1 = u + uScale * 0.0625f;
    write_quad({fx_vertex(pPlus, prev, u, vPlus, texZ), fx_vertex(pMinus, prev, u, vMinus, texZ),
                fx_vertex(qPlus, e, u1, vPlus, texZ), fx_vertex(pMinus, prev, u, vMinus, texZ),
                fx_vertex(qMinus, e, u1, vMinus, texZ), fx_vertex(qPlus, e, u1, vPlus, texZ)});
    pPlus = qPlus;
    pMinus = qMinus;
    prev = e;
    u = u1;
  }
}
