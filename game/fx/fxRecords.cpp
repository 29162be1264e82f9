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

// Written straight into the writer in three stores taken whole from the
// particle (a record assembled on the stack and copied whole stalled on store
// forwarding); a ramp's value then replaces its field.
void write_instance(FxParticleInstance* out, const FxParticle& p, float t, float k, __m128 camera) {
  static_assert(offsetof(FxParticleInstance, size) == 12 && offsetof(FxParticleInstance, roll) == 16 &&
                offsetof(FxParticleInstance, halfU) == 32);
  static_assert(offsetof(FxParticle, colour) == offsetof(FxParticle, size) + 4 &&
                offsetof(FxParticle, vCentre) == offsetof(FxParticle, size) + 12 &&
                offsetof(FxParticle, startRoll) == offsetof(FxParticle, halfCell) + 4);
  __m128 pos = p.prevPos + (p.pos - p.prevPos) * k;
  pos = pos + shift_near_camera(pos, camera);
  _mm_storeu_ps(&out->x, pos);  // x, y, z, and w over the size, which follows
  out->size = p.size;
  // size, colour, uCentre, vCentre and halfCell, startRoll as they lie in the particle
  const __m128 scuv = _mm_loadu_ps(&p.size);
  const __m128 cellRoll = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&p.halfCell)));
  _mm_storeu_ps(&out->roll, _mm_move_ss(scuv, _mm_shuffle_ps(cellRoll, cellRoll, _MM_SHUFFLE(1, 1, 1, 1))));
  // The halves by powers of two: the same values as dividing.
  __m128 halves = _mm_shuffle_ps(cellRoll, cellRoll, 0) * _mm_setr_ps(1.0f / 512, -1.0f / 256, 0, 0);
  _mm_storel_pi(reinterpret_cast<__m64*>(&out->halfU), halves);
  if (p.sizeAnim) out->size = p.size * sample_ramp(*p.sizeAnim, t);
  if (p.rollAnim) out->roll = p.startRoll + p.rollScale * sample_ramp(*p.rollAnim, t);
  if (p.colorAnim) out->colour = tint_color(p.colour, sample_ramp(*p.colorAnim, t));
}

void write_quad(const FxVertex (&v)[6]) {
  memcpy(common_vb_writer.writePos, v, sizeof(v));
  common_vb_writer.commit(int(sizeof(v)), 2);
}

// Records for the visible particles from p on, at most `room` of them, at
// out; returns the first particle not yet drawn. No calls inside, so the
// constants stay in registers.
const FxParticle* write_visible(const FxParticle* p, const FxParticle* end, uint8_t*& out, int room, float dt,
                                float ik, __m128 camera) {
  for (; p != end; ++p) {
    if (p->isFree()) continue;
    float t = (p->age + dt) / p->life;
    if (!(t >= 0.0f && t <= 1.0f)) continue;
    if (room == 0) break;
    write_instance(reinterpret_cast<FxParticleInstance*>(out), *p, t, particle_k(*p, dt, ik), camera);
    out += sizeof(FxParticleInstance), room--;
  }
  return p;
}

}  // namespace

// The records go through a cursor of their own, and the writer's position and
// count are brought up to date once per buffer: kept in the writer, they were
// loaded, added to and stored back in memory for every record. A buffer is
// drawn only when one more visible particle does not fit.
void ParticlePool::render(float dt, float ik) const {
  constexpr int kRecord = int(sizeof(FxParticleInstance));
  DynVBWriter& w = common_vb_writer;
  const __m128 camera = cur_view_itm.r[3];
  for (const FxParticle* p = items.begin();;) {
    uint8_t* out = w.writePos;
    p = write_visible(p, items.end(), out, (w.vbSize - w.bytesWritten()) / kRecord, dt, ik, camera);
    int bytes = int(out - w.writePos);
    w.commit(bytes, bytes / kRecord);
    if (p == items.end()) return;
    w.flush(false);
  }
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
