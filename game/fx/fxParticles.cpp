/*
 * Creates, ages and recycles the particles of the two global pools. The add functions pack their
 * arguments into a descriptor, and the pool pops a slot from its free list, growing the array only
 * when that list is empty. The update pushes expired slots back and moves the live ones. A new
 * particle is advanced once at creation, so its motion state runs a step ahead of its age.
 */
#include "fxParticles.h"

#include <cstring>

ParticlePool glow_particles;
ParticlePool blend_particles;

namespace {

constexpr float kCreationStep = 0.05f;

void init_particle(FxParticle& p, const FxParticleDesc& d) {
  p.pos = d.pos;
  p.prevPos = d.pos;
  p.vel = d.vel;
  p.accel = d.accel;
  p.life = d.life;
  p.age = -d.delay;
  p.size = d.size;
  p.colour = d.colour;
  p.uCentre = (d.mapU + d.mapSize * 0.5f) / 512.0f;
  p.vCentre = (d.mapV + d.mapSize * 0.5f) / 256.0f;
  p.halfCell = d.mapSize * 0.5f;
  p.startRoll = d.startRoll;
  p.rollScale = d.rollScale;
  p.colorAnim = d.colorAnim;
  p.sizeAnim = d.sizeAnim;
  p.rollAnim = d.rollAnim;
  // The creation step: what is left of the step after the delay.
  if (d.delay <= 0.0f)
    p.advance(kCreationStep);
  else if (kCreationStep - d.delay > 0.0f)
    p.advance(kCreationStep - d.delay);
}

}  // namespace

int32_t FxParticle::nextFree() const {
  int32_t i;
  memcpy(&i, &age, sizeof(i));
  return i;
}

void FxParticle::setNextFree(int32_t index) { memcpy(&age, &index, sizeof(index)); }

void FxParticle::advance(float t) {
  prevPos = pos;
  __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  __m128 drag = _mm_shuffle_ps(vel, vel, _MM_SHUFFLE(3, 3, 3, 3));
  // Drag is taken from the old velocity: with no acceleration, x = 10, drag 2 and t = 0.05 it
  // gives 10 - 0.1 * 10 = 9, and the position then moves by 0.45. The mask keeps w, the drag
  // itself, out of the damping.
  vel = vel + accel * t - (drag * t) * _mm_and_ps(vel, xyz);
  pos = pos + _mm_and_ps(vel, xyz) * t;
}

int ParticlePool::add(const FxParticleDesc& desc) {
  std::lock_guard lock(mutex);
  if (freeHead < 0) {
    FxParticle& p = items.push();
    memset(static_cast<void*>(&p), 0, sizeof(p));
    p.life = -1.0f;
    p.setNextFree(-1);
    freeHead = items.num - 1;
  }
  int index = freeHead;
  FxParticle& p = items[index];
  // The link must be read before init_particle, which overwrites age, where it is stored.
  freeHead = p.nextFree();
  init_particle(p, desc);
  return index;
}

void ParticlePool::update(float dt) {
  for (int i = 0; i < items.num; i++) {
    FxParticle& p = items[i];
    // Has to come before age grows: in a free slot those bytes hold the next index, and adding dt
    // would corrupt the list.
    if (p.isFree()) continue;
    p.age += dt;
    if (p.age >= p.life) {
      p.life = -1.0f;
      p.setNextFree(freeHead);
      freeHead = i;
    } else if (p.age < 0.0f) {
      // The particle is born during the coming step, so it moves only for the part after its
      // birth: age -0.02 with dt 0.05 gives 0.03.
      if (p.age + dt > 0.0f) p.advance(p.age + dt);
    } else {
      p.advance(dt);
    }
  }
}

void ParticlePool::reset(int reserved) {
  std::lock_guard lock(mutex);
  items.eraseAll();
  if (items.cap < reserved) items.reserve(reserved);
  // The old links index slots that no longer exist, so the list must start empty.
  freeHead = -1;
}

// A particle that would never live takes no slot: nothing would ever free it
// before the next reset, and nothing draws it.
static void add_particle(ParticlePool& pool, const FxParticleDesc& desc) {
  if (desc.life <= 0.0f) return;
  pool.add(desc);
}

void add_glow_particle(__m128 pos, __m128 vel, __m128 accel, float life, float delay, float size, D3dColor colour,
                       float mapU, float mapV, float mapSize, float startRoll, float rollScale,
                       const ColorRamp* colorAnim, const FloatRamp* sizeAnim, const FloatRamp* rollAnim) {
  add_particle(glow_particles, {pos, vel, accel, life, delay, size, colour, mapU, mapV, mapSize, startRoll, rollScale,
                                colorAnim, sizeAnim, rollAnim});
}

void add_blend_particle(__m128 pos, __m128 vel, __m128 accel, float life, float delay, float size, D3dColor colour,
                        float mapU, float mapV, float mapSize, float startRoll, float rollScale,
                        const ColorRamp* colorAnim, const FloatRamp* sizeAnim, const FloatRamp* rollAnim) {
  add_particle(blend_particles, {pos, vel, accel, life, delay, size, colour, mapU, mapV, mapSize, startRoll, rollScale,
                                 colorAnim, sizeAnim, rollAnim});
}
