/*
 * Runs the renderer's fluid surface steps on small hand-built maps and checks single cells of the
 * result. updateFlowHt turns land heights and signed depths into water and lava surfaces in one of
 * two history slots per cell; updateCurf mixes the two slots into the window's current surfaces.
 * HeightHistory carries the state between calls, so newest() is read only after an update, while
 * the mixing test fills the slots by hand.
 */
#include "hmRenderFlow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "hmRenderCells.h"

namespace {

using HeightmapRenderer::updateFlowHt;

// A cell's two slots lie side by side, and historySlot names the one the last update wrote.
const FluidSurface& newest(const HeightHistory& h, int x, int z) {
  return h.heightHistory[2 * hmap_index(x, z) + h.historySlot];
}

// The depths nearest either side of the threshold: depths are multiples of 1/8192.
TEST(HmRenderFlow, ThresholdPerQuality) {
  for (float tau : {FLUID_DEPTH_MIN_HIGH, FLUID_DEPTH_MIN_LOW}) {
    HmCells cells;
    // floor puts below at or under the threshold and above one step past it, so a depth exactly on
    // the threshold has to count as dry.
    int below = int(std::floor(tau * DEPTH_SCALE)), above = below + 1;
    cells.water(100, 100).setDepth(below);
    cells.water(110, 100).setDepth(above);
    cells.water(120, 100).setDepth(-below);
    cells.water(130, 100).setDepth(-above);
    HeightHistory h;
    updateFlowHt(h, cells.es->hmap, cells.es->water, 115, 100, tau);
    EXPECT_EQ(newest(h, 100, 100).water, NO_FLUID) << tau;
    EXPECT_FLOAT_EQ(newest(h, 110, 100).water, above / DEPTH_SCALE) << tau;
    EXPECT_EQ(newest(h, 120, 100).lava, NO_FLUID) << tau;
    EXPECT_FLOAT_EQ(newest(h, 130, 100).lava, above / DEPTH_SCALE) << tau;
    EXPECT_EQ(newest(h, 110, 100).lava, NO_FLUID) << tau;
  }
}

// Water surfaces 3 at (50, 50) and 5 at (52, 50); lava surface 4 at (50, 60).
TEST(HmRenderFlow, ShoreCellsTakeTheMeanCappedByTheirLand) {
  HmCells cells;
  cells.land(50, 50) = 1, cells.water(50, 50).setDepth(2 * 8192);
  cells.land(52, 50) = 1, cells.water(52, 50).setDepth(4 * 8192);
  cells.land(50, 60) = 2, cells.water(50, 60).setDepth(-2 * 8192);
  // Land of 9 and 7 stands above the neighbouring fluid, so the mean survives; 0.5 lies under the
  // neighbour's 5 and caps it. Cell (50, 59) keeps land 0, which cuts the lava's 4 to 0.
  cells.land(51, 50) = 9, cells.land(49, 49) = 9, cells.land(53, 51) = 0.5f, cells.land(51, 61) = 7;
  HeightHistory h;
  updateFlowHt(h, cells.es->hmap, cells.es->water, 50, 50, FLUID_DEPTH_MIN_HIGH);
  struct Case {
    int x, z;
    float water, lava;
  } cases[] = {
      {50, 50, 3, NO_FLUID},         {52, 50, 5, NO_FLUID},
      {51, 50, 4, NO_FLUID},         // mean of both, under its land
      {49, 49, 3, NO_FLUID},         // one neighbour
      {53, 51, 0.5f, NO_FLUID},      // its own lower land
      {54, 50, NO_FLUID, NO_FLUID},  // no fluid neighbour
      {48, 48, NO_FLUID, NO_FLUID},  // shore cells feed no means
      {51, 61, NO_FLUID, 4},         {50, 59, NO_FLUID, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(newest(h, c.x, c.z).water, c.water) << c.x << "," << c.z;
    EXPECT_EQ(newest(h, c.x, c.z).lava, c.lava) << c.x << "," << c.z;
  }
}

// The window of camera cell (200, 200) starts at column 68.
TEST(HmRenderFlow, WindowEdgeCountsAsDry) {
  HmCells cells;
  cells.water(67, 200).setDepth(8192);
  cells.water(69, 210).setDepth(8192);
  // Land of 5 keeps the cap out of play, so only the neighbour's column decides: 67 lies outside
  // and gives nothing, 69 gives its surface of 0 + 1.
  cells.land(68, 200) = 5, cells.land(68, 210) = 5;
  HeightHistory h;
  updateFlowHt(h, cells.es->hmap, cells.es->water, 200, 200, FLUID_DEPTH_MIN_HIGH);
  EXPECT_EQ(newest(h, 68, 200).water, NO_FLUID);
  EXPECT_EQ(newest(h, 67, 200).water, NO_FLUID);  // outside: not written
  EXPECT_EQ(newest(h, 68, 210).water, 1);
}

TEST(HmRenderFlow, SlotsAlternateAndResetForgets) {
  HmCells cells;
  cells.water(10, 10).setDepth(8192);
  HeightHistory h;
  // The slot starts at 0 and each update switches it, so the first one fills slot 1 and leaves
  // slot 0 dry.
  updateFlowHt(h, cells.es->hmap, cells.es->water, 10, 10, FLUID_DEPTH_MIN_LOW);
  EXPECT_EQ(h.historySlot, 1);
  EXPECT_EQ(h.heightHistory[2 * hmap_index(10, 10)].water, NO_FLUID);
  EXPECT_EQ(h.heightHistory[2 * hmap_index(10, 10) + 1].water, 1);
  updateFlowHt(h, cells.es->hmap, cells.es->water, 10, 10, FLUID_DEPTH_MIN_LOW);
  EXPECT_EQ(h.historySlot, 0);
  EXPECT_EQ(h.heightHistory[2 * hmap_index(10, 10)].water, 1);
  h.reset();
  EXPECT_EQ(h.historySlot, 0);
  for (int slot = 0; slot < 2; slot++) {
    EXPECT_EQ(h.heightHistory[2 * hmap_index(10, 10) + slot].water, NO_FLUID);
    EXPECT_EQ(h.heightHistory[2 * hmap_index(10, 10) + slot].lava, NO_FLUID);
  }
}

// Window cell (c, r) = (0, 0) of camera cell (5, 500) is cell (-123, 372), wrapped 389.
TEST(HmRenderFlow, CurfBlendsOnlyPresentPairs) {
  struct Case {
    float previous, newest, want;
  } cases[] = {
      {NO_FLUID, NO_FLUID, NO_FLUID}, {NO_FLUID, 2, 2}, {3, NO_FLUID, 3}, {2, 4, 2.5f},
  };
  HeightHistory h;
  h.historySlot = 1;
  for (const Case& c : cases) {
    FluidSurface* cell = &h.heightHistory[2 * hmap_index(389, 372)];
    // Lava gets the pair in reverse, so one call tests both directions: for 2 and 4 at 0.25, water
    // gives 2 + 2 * 0.25 = 2.5 and lava 4 - 2 * 0.25 = 3.5.
    cell[0] = {c.previous, c.newest};
    cell[1] = {c.newest, c.previous};
    HeightmapRenderer::updateCurf(h, 5, 500, 0.25f);
    float back = c.newest == NO_FLUID ? c.previous : c.previous == NO_FLUID ? c.newest : c.newest + (c.previous - c.newest) * 0.25f;
    EXPECT_EQ(h.curf[0].water, c.want) << c.previous << " -> " << c.newest;
    EXPECT_EQ(h.curf[0].lava, back) << c.newest << " -> " << c.previous;
  }
}

}  // namespace
