// Lightning bolts: jagged camera-facing ribbons between two points, shaped once
// when added (a quadratic curve displaced by fractal noise under a parabolic
// envelope) and drawn every frame with a lit window that runs along the bolt
// over its life. `lightning_mutex` guards the array and every bolt in it; no
// other lock of the effects is taken while it is held.
#pragma once

#include <mutex>

#include "cont/qy_dynArray.h"
#include "misc/qy_color.h"

struct LightningPoint {
  __m128 pos;
  D3dColor color;
  float u;  // texture coordinate along the bolt
};

struct LightningBolt {
  DynArray<LightningPoint> points;  // at least 3
  float age;
  float life;
  float width;  // half-width; u advances by 1 per 16 widths of length
  float texZ;

  void generate(__m128 from, __m128 to, __m128 dir, float width, float noiseScale, float amplitude, float life,
                D3dColor color, float texZ, int numPoints);
  void draw(float t, __m128 camera) const;
  // True while the bolt lives.
  bool advance(float dt) {
    age += dt;
    return age < life;
  }
};

extern DynArray<LightningBolt> lightning_bolts;
extern std::mutex lightning_mutex;

// The image of a on the 512-unit torus nearest to b.
__m128 wrap_near(__m128 a, __m128 b);

// `to` is taken at its image nearest to `from`; fewer than 3 points give 3.
// Advances game_rnd_seed by exactly four steps.
void add_lightning_fx(__m128 from, __m128 to, __m128 dir, float width, float noiseScale, float amplitude, float life,
                      D3dColor color, float texZ, int numPoints);
void update_lightning_fx(float dt);
// Writes every bolt into common_vb_writer, started by the caller for 28-byte
// vertices as a triangle list; t is the time since the last update.
void render_lightning_fx(float t);
void reset_lightning_fx();
