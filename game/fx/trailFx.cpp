#include "trailFx.h"

#include "misc/qy_fatal.h"
#include "misc/qy_worldWrap.h"

TrailFx trail_table[kNumTrails];
int32_t trail_free_head = -1;
std::mutex trail_mutex;

static ColorRamp make_default_trail_ramp() {
  auto s = [](float t) { return (3.0f - 2.0f * t) * t * t; };
  ColorRamp r;
  for (int i = 0; i < RAMP_ENTRIES; i++) {
    float x = float(i) / 256.0f;
    float alpha = x < 0.75f ? s(x * (4.0f / 3.0f)) : x > 0.99f ? 1.0f - s((x - 0.99f) * 100.0f) : 1.0f;
    r.c[i] = _mm_setr_ps(1, 1, 1, alpha);
  }
  return r;
}

const ColorRamp default_trail_ramp = make_default_trail_ramp();

void TrailFx::addPoint(__m128 p, __m128 v, __m128 s) {
  int previous = head;
  head = (head + kTrailPoints - 1) % kTrailPoints;
  TrailPoint& pt = points[head];
  if (count == 0) {
    count = 1;
    pt.pos = p;
    pt.prevPos = p;
  } else {
    if (count < kTrailPoints) count++;
    // The new point grows out of the previous one during the next frames.
    __m128 from = points[previous].prevPos;
    pt.pos = from + wrap_world_delta(p - from);
    pt.prevPos = from;
  }
  pt.side = s;
  pt.vel = v;
  pt.colour = colour;
}

void TrailFx::free(int32_t next) {
  count = 0;
  head = 0;
  nextFree = next;
  ramp = &default_trail_ramp;
  uScale = 1.0f;
  uSpeed = 0.0f;
  uOffset = 0.0f;
  vPlus = 0.0f;
  vMinus = 0.25f;
  stopping = false;
}

static void move_points(TrailPoint* pt, int n, __m128 shift, float dt) {
  for (; n > 0; n--, pt++) {
    pt->prevPos = pt->pos + shift;
    pt->pos = pt->pos + pt->vel * dt + shift;
  }
}

void TrailFx::update(float dt, int id) {
  if (stopping && --count == 0) {
    free(trail_free_head);
    trail_free_head = id;
    return;
  }
  uOffset += uSpeed * dt;
  __m128 newest = points[head].pos;
  __m128 shift = merge_xz(wrap_world_pos(newest) - newest, _mm_setzero_ps());
  // Each point moves on its own, so the ring's live run is taken as its two
  // contiguous pieces, from head to the end and on from index 0.
  const int beforeEnd = count < kTrailPoints - head ? count : kTrailPoints - head;
  move_points(points + head, beforeEnd, shift, dt);
  move_points(points, count - beforeEnd, shift, dt);
}

static bool valid_trail(int id) { return id >= 0 && id < kNumTrails; }

int add_trail_fx(__m128 pos, __m128 vel, __m128 side, float headSize, float texZ, D3dColor colour) {
  std::lock_guard lock(trail_mutex);
  if (trail_free_head < 0) return -1;
  int id = trail_free_head;
  TrailFx& tr = trail_table[id];
  ASSERT(!tr.isAlive());
  trail_free_head = tr.nextFree;
  tr.headSize = headSize;
  tr.texZ = texZ;
  tr.colour = colour;
  tr.stopping = false;
  tr.addPoint(pos, vel, side);
  return id;
}

// A point for a trail that is no longer alive is dropped: its id is stale, and
// reviving a slot on the free list would corrupt the list.
void add_trail_point(int id, __m128 pos, __m128 vel, __m128 side) {
  if (!valid_trail(id)) return;
  std::lock_guard lock(trail_mutex);
  TrailFx& tr = trail_table[id];
  if (tr.isAlive()) tr.addPoint(pos, vel, side);
}

// The two setters below lock too: the update and the draw read these fields
// under the mutex while a step's tasks may write them.
void set_trail_color(int id, D3dColor colour) {
  if (!valid_trail(id)) return;
  std::lock_guard lock(trail_mutex);
  trail_table[id].colour = colour;
}

void set_trail_ramp(int id, const ColorRamp* ramp) {
  if (!valid_trail(id)) return;
  std::lock_guard lock(trail_mutex);
  trail_table[id].ramp = ramp;
}

void set_trail_tc(int id, float uScale, float uSpeed, float uOffset, float vPlus, float vMinus) {
  if (!valid_trail(id)) return;
  std::lock_guard lock(trail_mutex);
  TrailFx& tr = trail_table[id];
  tr.uScale = uScale;
  tr.uSpeed = uSpeed;
  tr.uOffset = uOffset;
  tr.vPlus = vPlus;
  tr.vMinus = vMinus;
}

void stop_trail_fx(int id) {
  if (!valid_trail(id)) return;
  std::lock_guard lock(trail_mutex);
  TrailFx& tr = trail_table[id];
  if (tr.isAlive()) tr.stopping = true;
}

void kill_trail_fx(int id) {
  if (!valid_trail(id)) return;
  std::lock_guard lock(trail_mutex);
  TrailFx& tr = trail_table[id];
  if (!tr.isAlive()) return;
  tr.free(trail_free_head);
  trail_free_head = id;
}

void reset_trails() {
  std::lock_guard lock(trail_mutex);
  trail_free_head = 0;
  for (int i = 0; i < kNumTrails; i++) trail_table[i].free(i + 1 < kNumTrails ? i + 1 : -1);
}

void update_trails(float dt) {
  std::lock_guard lock(trail_mutex);
  for (int i = 0; i < kNumTrails; i++)
    if (trail_table[i].isAlive()) trail_table[i].update(dt, i);
}
