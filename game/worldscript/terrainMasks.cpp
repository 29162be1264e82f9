/*
 * Paints masks into the terrain's shared height, water and surface arrays, in place. The height
 * and water functions that accept a script function add the mask when there is none, and otherwise
 * replace each cell with the function's return value. Scripts see depths as floats in height
 * units, while storage holds them multiplied by DEPTH_SCALE. Lakes read the land heights, and
 * grass reads both heights and water, so land edited afterwards leaves the earlier fluid and grass
 * as they were.
 */
#include "terrainMasks.h"

#include <cmath>

#include "genCommon.h"
#include "hmData.h"
#include "loadingScreen.h"
#include "misc/qy_profiler.h"

using HeightmapData::Water;
using sqbind::SqObject;

namespace {

// The integer nearest to v, halves to even, wide enough for any depth a
// script asks for; the store saturates it.
int64_t nearest(float v) { return _mm_cvtss_si64(_mm_set_ss(v)); }

float depth_height(const Water& w) { return float(w.depth()) / DEPTH_SCALE; }

// The flatness of a cell: the up component of its Sobel normal.
float cell_up(const float* h, int x, int z) {
  auto at = [&](int dx, int dz) { return h[pack_cell(x + dx, z + dz)]; };
  float nx = 2.0f * (at(-1, 0) - at(1, 0)) + at(-1, -1) + at(-1, 1) - at(1, -1) - at(1, 1);
  float nz = 2.0f * (at(0, -1) - at(0, 1)) + at(-1, -1) + at(1, -1) - at(-1, 1) - at(1, 1);
  // The kernel weights make a slope of s per cell come out as 8s, hence the 8 as up component:
  // flat ground gives 1, a slope of 1 gives 8 / sqrt(128), about 0.707.
  return 8.0f / std::sqrt(nx * nx + 64.0f + nz * nz);
}

}  // namespace

void apply_height_mask(HmapMask* mask, const SqObject& fn, SQVM* vm) {
  if (!mask && fn.isNull()) throw sqbind::SquirrelError("no mask and no func in apply_height_mask()");
  ProfilerBlock block("applyHeightMask", 0);
  float* land = HeightmapData::hmap;
  if (fn.isNull()) {
    for (int i = 0; i < MASK_CELLS; i++) land[i] += mask->values[i];
    return;
  }
  sqbind::SqFunc<float> call(vm, fn);
  for (int i = 0; i < MASK_CELLS; i++) land[i] = mask ? call(land[i], mask->values[i]) : call(land[i]);
}

void apply_minmax_height_masks(HmapMask* lower, HmapMask* upper) {
  if (!lower || !upper) throw sqbind::SquirrelError("invalid params to apply_minmax_height_masks()");
  float* land = HeightmapData::hmap;
  // The upper bound is applied last and wins where the masks cross: land 5 with lower 8 and upper
  // 6 ends at 6.
  for (int i = 0; i < MASK_CELLS; i++) land[i] = std::min(std::max(land[i], lower->values[i]), upper->values[i]);
}

void apply_water_mask(HmapMask* mask, const SqObject& fn, SQVM* vm) {
  if (!mask && fn.isNull()) throw sqbind::SquirrelError("no mask and no func in apply_water_mask()");
  if (fn.isNull()) {
    for (int i = 0; i < MASK_CELLS; i++) HeightmapData::water_cell(i).addDepth(nearest(mask->values[i] * DEPTH_SCALE));
    return;
  }
  sqbind::SqFunc<float> call(vm, fn);
  for (int i = 0; i < MASK_CELLS; i++) {
    Water& w = HeightmapData::water_cell(i);
    float d = mask ? call(depth_height(w), mask->values[i]) : call(depth_height(w));
    w.setDepth(nearest(d * DEPTH_SCALE));
  }
}

void add_lake_fluid(BitMap* mask, float level, bool lava) {
  if (!mask) throw sqbind::SquirrelError("invalid params to add_lake_fluid()");
  ProfilerBlock block("add_lake_fluid", 0);
  // The loop runs over the mask's bounding box, which must match its current bits.
  mask->updateBounds();
  for (int z = mask->z0; z < mask->z0 + mask->h; z++)
    for (int x = mask->x0; x < mask->x0 + mask->w; x++) {
      int i = pack_cell(x, z);
      float g = HeightmapData::hmap[i];
      if (!mask->cell(x, z) || !(g < level)) continue;
      // Replaces any fluid already there: ground 7 under level 10 stores 3 * DEPTH_SCALE, or the
      // negative of that for lava.
      HeightmapData::water_cell(i).setDepth(nearest((lava ? g - level : level - g) * DEPTH_SCALE));
    }
}

void add_grass_by_slope(D3dColor color, float strength, float minUp, float width, BitMap* mask) {
  show_progress("adding grass", -1.0f);
  ProfilerBlock block("add_grass_by_slope", 0);
  // The fade is centred on minUp: with minUp 0.8 and width 0.2 it starts at 0.7, is half strength
  // at 0.8 and full from 0.9.
  const float threshold = minUp - width * 0.5f;
  const __m128 target = color_to_vec4(color);
  for_gen_rows([&](int z0, int z1) {
    for (int z = z0; z < z1; z++)
      for (int x = 0; x < MASK_SIDE; x++) {
        int i = (z << 9) | x;
        if ((mask && !mask->cell(x, z)) || HeightmapData::water_cell(i).depth() > 0) continue;
        float d = cell_up(HeightmapData::hmap, x, z) - threshold;
        if (d < 0.0f) continue;
        // Testing d against width first also keeps a zero width from dividing by zero.
        float f = d >= width ? 1.0f : d / width;
        HeightmapData::Surface& s = HeightmapData::surface[i];
        // A top colour with zero alpha takes the grass RGB first, so the blend does not mix in a
        // leftover hue.
        if (!(s.topColor >> 24)) s.topColor = color & 0xFFFFFFu;
        s.lerpTop(target, f * strength);
      }
  });
}

void bind_terrain_masks(SQVM* vm) {
  sqbind::bindFunction(vm, &add_grass_by_slope, "add_grass_by_slope");
  sqbind::bindFunction(vm, &add_lake_fluid, "add_lake_fluid");
}
