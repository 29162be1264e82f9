// Trails: ribbons of up to 16 points that follow a moving point, in a fixed
// table of 4000 with an intrusive free list; a trail's id is its index.
//
// Points are kept continuous with each other rather than wrapped one by one, so
// a ribbon crossing the world's edge stays whole; each step shifts the whole
// trail so that its newest point lies in [0, 512). `trail_mutex` guards the
// table for every writer, the update, the draw and the reset.
#pragma once

#include <cstdint>
#include <mutex>

#include "misc/qy_color.h"
#include "misc/qy_ramp.h"

struct TrailPoint {
  __m128 pos;      // continuous with the trail's other points
  __m128 prevPos;  // at the start of the current step
  __m128 side;     // half-width: the edges are pos - side and pos + side
  __m128 vel;      // applied every step, all four lanes
  D3dColor colour;
};

constexpr int kTrailPoints = 16;
constexpr int kNumTrails = 4000;

struct TrailFx {
  TrailPoint points[kTrailPoints];  // a ring; the newest at `head`, older ones after it
  const ColorRamp* ramp;            // colour along the trail
  int32_t count;                    // live points; alive while > 0
  int32_t head;
  int32_t nextFree;  // while free: the next free trail, -1 ends the list
  float headSize;    // half-size of the sprite at the newest point; <= 0 draws none
  float texZ;
  D3dColor colour;  // given to points added from now on
  float uScale, uSpeed, uOffset;
  float vPlus, vMinus;  // texture v of the edges at pos + side and pos - side
  bool stopping;        // loses one point per step until freed

  bool isAlive() const { return count > 0; }
  void addPoint(__m128 p, __m128 v, __m128 s);
  // Empties the trail and restores the defaults a new user expects.
  void free(int32_t next);
  void update(float dt, int id);
  // Writes the head sprite and the ribbon as 28-byte vertices into
  // common_vb_writer, near the camera; the caller holds trail_mutex.
  void render(float ik) const;
  __m128 getPos(int i, float t) const { return points[i].prevPos + (points[i].pos - points[i].prevPos) * t; }
};

extern TrailFx trail_table[kNumTrails];
extern int32_t trail_free_head;
extern std::mutex trail_mutex;
// Alpha rises over the first three quarters and falls in the last hundredth.
extern const ColorRamp default_trail_ramp;

// -1 when every trail is taken.
int add_trail_fx(__m128 pos, __m128 vel, __m128 side, float headSize, float texZ, D3dColor colour);
// Every id outside 0..3999 is ignored by these.
void add_trail_point(int id, __m128 pos, __m128 vel, __m128 side);
void set_trail_color(int id, D3dColor colour);
void set_trail_ramp(int id, const ColorRamp* ramp);
void set_trail_tc(int id, float uScale, float uSpeed, float uOffset, float vPlus, float vMinus);
void stop_trail_fx(int id);
void kill_trail_fx(int id);

// Under trail_mutex: every trail freed, handed out again in id order.
void reset_trails();
// Under trail_mutex: advances every alive trail by dt.
void update_trails(float dt);
