/*
 * Keeps two surface heights, water and lava, for two generations of each map cell, interleaved so
 * that cell i owns entries 2i and 2i + 1. `updateFlowHt` flips the slot, rewrites it from land and
 * depth, then extends the fluid one cell onto the shore. `updateCurf` blends the older slot into
 * the newer for drawing, so it relies on the slot the last update chose.
 */
#include "hmRenderFlow.h"

#include <algorithm>

namespace {

// 264 columns at two bits are 528 bits, which is 16.5 words, rounded up.
constexpr int MASK_WORDS = 17;  // two bits per window column, per row
constexpr int FLOW_HALF = FLOW_WINDOW / 2;

using FluidMask = uint32_t[FLOW_WINDOW][MASK_WORDS];

// Positions outside the window read as dry, so callers may probe neighbours of edge cells. Lava in
// column 20 is bit 41: word 1, bit 9.
bool mask_bit(const FluidMask& mask, int r, int c, int fluid) {
  if (r < 0 || r >= FLOW_WINDOW || c < 0 || c >= FLOW_WINDOW) return false;
  int bit = 2 * c + fluid;
  return (mask[r][bit >> 5] >> (bit & 31)) & 1;
}

void set_mask_bit(FluidMask& mask, int r, int c, int fluid) {
  int bit = 2 * c + fluid;
  mask[r][bit >> 5] |= 1u << (bit & 31);
}

float& surface_of(FluidSurface& s, int fluid) { return fluid ? s.lava : s.water; }

// The mean surface of the fluid neighbours, no higher than the cell's own land.
void fill_shore_cell(const FluidMask& mask, FluidSurface* slot, const float* land, int r, int c, int cx, int cz,
                     int fluid) {
  float sum = 0;
  int count = 0;
  for (int dr = -1; dr <= 1; dr++) {
    for (int dc = -1; dc <= 1; dc++) {
      if ((dr || dc) && mask_bit(mask, r + dr, c + dc, fluid)) {
        // The mask goes by window position, the surfaces by map cell; `slot` is already offset to
        // one generation, hence the stride of 2.
        sum += surface_of(slot[2 * hmap_index(cx - FLOW_HALF + c + dc, cz - FLOW_HALF + r + dr)], fluid);
        count++;
      }
    }
  }
  // With no fluid around it the cell keeps NO_FLUID.
  if (!count) return;
  int i = hmap_index(cx - FLOW_HALF + c, cz - FLOW_HALF + r);
  surface_of(slot[2 * i], fluid) = std::min(sum / float(count), land[i]);
}

}  // namespace

HeightHistory::HeightHistory() {
  heightHistory.resize(2 * HMAP_CELLS);
  curf.resize(HMR_WINDOW_CELLS);
  reset();
}

void HeightHistory::reset() {
  historySlot = 0;
  std::fill(heightHistory.data, heightHistory.data + heightHistory.num, FluidSurface{NO_FLUID, NO_FLUID});
}

namespace HeightmapRenderer {

void updateFlowHt(HeightHistory& h, const float* land, const HeightmapData::Water* water, int cx, int cz, float tau) {
  // The slot that was newest stays untouched as the one to blend from.
  h.historySlot ^= 1;
  FluidSurface* slot = h.heightHistory.data + h.historySlot;
  FluidMask mask = {};
  for (int r = 0; r < FLOW_WINDOW; r++) {
    for (int c = 0; c < FLOW_WINDOW; c++) {
      int i = hmap_index(cx - FLOW_HALF + c, cz - FLOW_HALF + r);
      float d = water[i].depthf();
      FluidSurface& s = slot[2 * i];
      s = {NO_FLUID, NO_FLUID};
      if (d > tau) s.water = land[i] + d, set_mask_bit(mask, r, c, 0);
      // Lava depths are negative, so subtracting raises the surface: land 10 and d = -2 give 12.
      if (d < -tau) s.lava = land[i] - d, set_mask_bit(mask, r, c, 1);
    }
  }
  // A second pass, as it needs the finished mask. Filled cells are not added to the mask, so the
  // shore grows by one cell only.
  for (int r = 0; r < FLOW_WINDOW; r++) {
    for (int c = 0; c < FLOW_WINDOW; c++) {
      for (int fluid = 0; fluid < 2; fluid++) {
        if (!mask_bit(mask, r, c, fluid)) fill_shore_cell(mask, slot, land, r, c, cx, cz, fluid);
      }
    }
  }
}

void updateCurf(HeightHistory& h, int cx, int cz, float f) {
  const FluidSurface* newest = h.heightHistory.data + h.historySlot;
  const FluidSurface* previous = h.heightHistory.data + (h.historySlot ^ 1);
  // NO_FLUID is a huge negative number and must not enter the arithmetic: a surface present in one
  // slot only is taken as it is.
  auto blend = [f](float p, float q) { return p == NO_FLUID ? q : q == NO_FLUID ? p : p + (q - p) * f; };
  for (int r = 0; r < HMR_WINDOW; r++) {
    for (int c = 0; c < HMR_WINDOW; c++) {
      int i = 2 * hmap_index(cx - HMR_WINDOW / 2 + c, cz - HMR_WINDOW / 2 + r);
      h.curf[r * HMR_WINDOW + c] = {blend(previous[i].water, newest[i].water), blend(previous[i].lava, newest[i].lava)};
    }
  }
}

}  // namespace HeightmapRenderer
