/*
 * Adds and removes fluid in single cells, where one signed depth holds either water (positive) or
 * lava (negative). When added fluid meets the other kind, react first turns the overlap into rock
 * through addRock, and the plain signed addition afterwards cancels the two depths. A block must
 * be set beforehand, because addRock writes surface, which starts out null.
 */
#include "fluidCells.h"

#include <algorithm>
#include <cstdlib>

#include "appSettings.h"
#include "hmData.h"
#include "moduleBinding.h"

namespace HeightmapData {

namespace {

// Rock for the smaller of the two amounts, then vapour at the fluid surface the
// addition leaves (the land already raised).
void react(int index, int fluid, int added, int surfaceDepth) {
  float j = float(std::min(fluid, added)) * (1.0f / DEPTH_SCALE);
  addRock(index, j);
  float level = hmap[index] + float(std::abs(surfaceDepth)) * (1.0f / DEPTH_SCALE);
  water_vapor_fx(index & 0x1FF, index >> 9, level, j);
}

}  // namespace

void addWater(int index, int amount) {
  Water& w = water_cell(index);
  int d = w.depth();
  if (amount >= 1) {
    // With d = -100 and amount = 300, 100 units become rock and the sum below leaves 200 of water.
    if (d < 0) react(index, -d, amount, d + amount);
    w.addDepth(amount);
  } else if (-amount < d) {
    w.addDepth(amount);
  } else if (d > 0) {
    w.setDepth(0);
  }
}

void addLava(int index, int amount) {
  Water& w = water_cell(index);
  int d = w.depth();
  if (amount >= 1) {
    if (d > 0) {
      if (d < amount) w.flowX = w.flowZ = 0;
      react(index, d, amount, d - amount);
    }
    w.addDepth(-int64_t(amount));
  } else if (d < amount) {
    // Removal: d = -500 with amount = -200 leaves -300, while d = -100 fails this test and is
    // cleared to 0.
    w.addDepth(-int64_t(amount));
  } else if (d < 0) {
    w.setDepth(0);
  }
}

void addRock(int index, float height) {
  hmap[index] += height;
  target_hmap[index] += height;
  Surface& s = surface[index];
  if (s.marks() & MARK_LAVA_ROCK) return;
  s.color = LAVA_ROCK_COLOR;
  s.topColor = LAVA_ROCK_TOP_COLOR;
  s.setMarks(s.marks() | MARK_LAVA_ROCK);
}

void water_vapor_fx(int x, int z, float y, float amount) {
  if (gfx_quality == 1) spawn_water_vapor_fx(x, z, y, amount);
}

}  // namespace HeightmapData
