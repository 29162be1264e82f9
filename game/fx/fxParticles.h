// Glow and blend particles: two global pools of fixed-size records, advanced
// once per step and drawn between steps by interpolating prevPos to pos.
//
// Slots are never removed: a dead slot joins an intrusive free list chained
// through the four bytes of its `age`, so creating and ageing particles does not
// allocate once the pool has reserved its slots. Each pool has its own mutex,
// held by allocation, the update, the draw and the reset (never two at once).
#pragma once

#include <cstdint>
#include <mutex>

#include "cont/qy_dynArray.h"
#include "misc/qy_color.h"
#include "misc/qy_ramp.h"

struct FxParticle {
  __m128 pos;      // w carried along unchanged
  __m128 vel;      // units per second; w is the linear drag per second
  __m128 accel;    // w is added to the drag every advance
  __m128 prevPos;  // pos at the start of the last advance
  float life;      // seconds after the delay; -1 marks a free slot
  float age;       // starts at -delay; a free slot keeps its next-free index here
  float size;
  D3dColor colour;
  float uCentre, vCentre;  // centre of the particle's atlas cell, normalised
  float halfCell;          // half the cell's side in texels
  float startRoll, rollScale;
  const ColorRamp* colorAnim;  // may be null
  const FloatRamp* sizeAnim;   // may be null
  const FloatRamp* rollAnim;   // may be null

  bool isFree() const { return life <= 0.0f; }
  int32_t nextFree() const;
  void setNextFree(int32_t index);
  void advance(float t);
};

// What a caller gives for one particle; positions and vectors as float4.
struct FxParticleDesc {
  __m128 pos, vel, accel;
  float life, delay, size;
  D3dColor colour;
  float mapU, mapV, mapSize;  // top-left corner and side of its cell in the 512 x 256 atlas
  float startRoll, rollScale;
  const ColorRamp* colorAnim;
  const FloatRamp* sizeAnim;
  const FloatRamp* rollAnim;
};

struct ParticlePool {
  DynArray<FxParticle> items;
  int32_t freeHead = -1;  // first free slot, -1 for none
  std::mutex mutex;

  // Takes a slot and fills it from `desc` under the mutex, so the array never
  // moves under a half-written record. Returns the slot's index.
  int add(const FxParticleDesc& desc);
  // Ages every live slot by dt in index order and frees those whose age
  // reached their life; the caller holds the mutex.
  void update(float dt);
  // Removes every slot and keeps room for `reserved`; takes the mutex.
  void reset(int reserved);
  // Writes a 40-byte instance record per visible particle into
  // common_vb_writer, interpolated by ik and moved to the copy of the world
  // nearest the camera; dt is the time since the newest state. The caller
  // holds the mutex and has started the writer.
  void render(float dt, float ik) const;
};

// One particle as the instanced draw reads it.
struct FxParticleInstance {
  float x, y, z;
  float size;  // times the size ramp
  float roll;  // start roll plus roll scale times the roll ramp
  D3dColor colour;  // times the colour ramp
  float uCentre, vCentre;
  float halfU, halfV;  // the cell's half extent in u and (negated) in v
};
static_assert(sizeof(FxParticleInstance) == 40, "the instance stream's record");

extern ParticlePool glow_particles;
extern ParticlePool blend_particles;

void add_glow_particle(__m128 pos, __m128 vel, __m128 accel, float life, float delay, float size, D3dColor colour,
                       float mapU, float mapV, float mapSize, float startRoll, float rollScale,
                       const ColorRamp* colorAnim, const FloatRamp* sizeAnim, const FloatRamp* rollAnim);
void add_blend_particle(__m128 pos, __m128 vel, __m128 accel, float life, float delay, float size, D3dColor colour,
                        float mapU, float mapV, float mapSize, float startRoll, float rollScale,
                        const ColorRamp* colorAnim, const FloatRamp* sizeAnim, const FloatRamp* rollAnim);
