// The move pass over one 64 x 64 block. Each cell's own amount comes from the
// source layer; the fluxes come from the destination layer the flux pass just
// wrote; every change is an addition to the destination, so fluid that arrived
// from a neighbour earlier in the phase stays. Thin water evaporates, lava cools
// into rock, and what is left flows out through the faces whose flux points away
// and whose far land lies no higher than the cell's surface, shared by ratio.
#include <algorithm>

#include "fluidCells.h"
#include "fluidSim.h"
#include "hmData.h"
#include "misc/qy_profiler.h"
#include "misc/qy_rounding.h"

namespace {

using namespace HeightmapData;

constexpr float EVAPORATION_DEPTH = 0.5f;
constexpr float DRY_DEPTH = 0.01f;
constexpr float EVAPORATION = 0.9985f;
constexpr float LAVA_WHOLE_COOLING = 0.003f;
constexpr float LAVA_COOLING = 0.0025f;

inline int wrap(int v) { return v & (HMAP_SIZE - 1); }
inline int cell(int x, int z) { return (wrap(z) << HMAP_SIZE_SHIFT) | wrap(x); }

// What stays to flow after evaporation (water) or cooling (lava).
float settle(int i, int own) {
  Water& dst = water_cell(i);
  if (own > 0) {
    float w = float(own) / DEPTH_SCALE;
    if (w >= EVAPORATION_DEPTH) return w;
    if (w < DRY_DEPTH) {
      dst.addDepth(-int64_t(int_round(w * DEPTH_SCALE)));
      return 0;
    }
    dst.addDepth(int_round((EVAPORATION * w - w) * DEPTH_SCALE));
    return EVAPORATION * w;
  }
  float w = float(-own) / DEPTH_SCALE;
  float q = w > LAVA_WHOLE_COOLING ? LAVA_COOLING * w : w;
  dst.addDepth(int_round(q * DEPTH_SCALE));
  addRock(i, q);
  return w - q;
}

void move_cell(const Water* src, int x, int z) {
  int i = cell(x, z);
  int own = src[i].depth();
  if (own == 0) return;
  float r = settle(i, own);
  float level = hmap[i] + r;
  int w = cell(x - 1, z), n = cell(x, z - 1), e = cell(x + 1, z), s = cell(x, z + 1);
  int fw = water_cell(w).flowX, fn = water_cell(n).flowZ, fe = water_cell(i).flowX, fs = water_cell(i).flowZ;
  int out[4] = {fw <= 0 && hmap[w] <= level ? -fw : 0, fn <= 0 && hmap[n] <= level ? -fn : 0,
                fe >= 0 && hmap[e] <= level ? fe : 0, fs >= 0 && hmap[s] <= level ? fs : 0};
  int total = out[0] + out[1] + out[2] + out[3];
  if (total < 2) return;
  int moved = std::min(total, int_round(r * DEPTH_SCALE));
  float ratio = float(moved) / float(total);
  const int to[4] = {w, n, e, s};
  bool lava = own < 0;
  water_cell(i).addDepth(lava ? moved : -moved);
  for (int k = 0; k < 4; k++) {
    int share = int_round(float(out[k]) * ratio);
    if (lava)
      addLava(to[k], share);
    else
      addWater(to[k], share);
  }
}

}  // namespace

void fluid_move_block(const Water* src, int x0, int z0) {
  ProfilerBlock block("move water", 0xFF3070C0u);
  for (int z = z0; z < z0 + MOVE_BLOCK; z++)
    for (int x = x0; x < x0 + MOVE_BLOCK; x++) move_cell(src, x, z);
}
