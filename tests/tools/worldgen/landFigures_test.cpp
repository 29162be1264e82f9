// The figures the headless world tool prints of a land, on small made lands:
// ridges of a known slope, a share of wet cells, ground under cover colours.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "landFigures.h"

using namespace HeightmapData;

namespace {

// A tent over the torus: rising by `slope` per cell for half the world, falling after.
float tent(int c, float slope) { return slope * float(c < HMAP_SIZE / 2 ? c : HMAP_SIZE - c); }

std::unique_ptr<EarthseaData> ridged_land(float slopeX, float slopeZ) {
  auto w = std::make_unique<EarthseaData>();
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) w->hmap[hmap_index(x, z)] = tent(x, slopeX) + tent(z, slopeZ);
  return w;
}

// Only the two crest and trough lines of each tent differ from its slope.
TEST(LandFigures, SlopesSortIntoWalkableAndSteepBands) {
  struct Case {
    float slopeX, slopeZ;
    double walkable, steep;
  } cases[] = {
      {0.5f, 0.0f, 1.0, 0.0},          // 27 degrees
      {0.7f, 0.0f, 2.0 / 512, 0.0},    // 35: neither
      {0.0f, 1.2f, 2.0 / 512, 1.0 - 2.0 / 512},  // 50, along z
      {0.45f, 0.45f, 0.0, 0.0},        // 32 across the diagonal, though each axis alone is 24
      {0.75f, 0.75f, 0.0, 1.0},        // 47 across the diagonal
  };
  for (const Case& c : cases) {
    LandFigures f = measure_land(*ridged_land(c.slopeX, c.slopeZ), {});
    SCOPED_TRACE(testing::Message() << c.slopeX << " by " << c.slopeZ);
    EXPECT_NEAR(f.walkable, c.walkable, 0.0081);
    EXPECT_NEAR(f.steep, c.steep, 0.0081);
  }
}

TEST(LandFigures, FluidSharesAndHeightRange) {
  auto w = ridged_land(0.25f, 0.0f);
  for (int i = 0; i < HMAP_CELLS; i++) w->water[i].setDepth(i % 4 == 0 ? 100 : i % 8 == 1 ? -50 : 0);
  w->water[2].setFoam(255);  // foam alone is no water
  LandFigures f = measure_land(*w, {});
  EXPECT_DOUBLE_EQ(f.underWater, 0.25);
  EXPECT_DOUBLE_EQ(f.underLava, 0.125);
  EXPECT_FLOAT_EQ(f.lowest, 0.0f);
  EXPECT_FLOAT_EQ(f.highest, 64.0f);
}

// A full cover hides the ground; a clear one shows it; half a cover mixes
// them; wet cells count for no band.
TEST(LandFigures, DryCellsFallIntoTheNearestPaletteColour) {
  auto w = std::make_unique<EarthseaData>();
  const PaletteColours palette = {{"grass", 0xFF30A030}, {"rock", 0xFF707070}, {"sand", 0xFFE0C080}};
  for (int i = 0; i < HMAP_CELLS; i++) {
    Surface& s = w->surface[i];
    switch (i % 4) {
      case 0: s.color = 0xFFE8C888, s.topColor = 0xFF30A030; break;  // grass over sand
      case 1: s.color = 0xFF686868, s.topColor = 0x0030A030; break;  // bare rock
      case 2: s.color = 0xFF000000, s.topColor = 0x80E0E0E0; break;  // half white over black: rock
      case 3: s.color = 0xFFE0C080, w->water[i].setDepth(10); break;  // sand under water
    }
  }
  LandFigures f = measure_land(*w, palette);
  ASSERT_EQ(f.bands.size(), 3u);
  EXPECT_EQ(f.bands[0].first, "grass");
  EXPECT_NEAR(f.bands[0].second, 1.0 / 3, 1e-9);
  EXPECT_NEAR(f.bands[1].second, 2.0 / 3, 1e-9);
  EXPECT_EQ(f.bands[2].second, 0.0);
}

// Dry land is shared among the ground's colours alone: a cell in the colour
// of the palette's water, lava, sky or map counts for the nearest ground colour.
TEST(LandFigures, DryLandCountsOnlyTheGroundColours) {
  const PaletteColours palette = {{"grass", 0xFF30A030}, {"lava", 0xFFFF5A10}, {"map", 0xFF6FA86B},
                                  {"sand", 0xFFE0C080},  {"sky", 0xFF8AB4E8},  {"water", 0xFF2A5A8C}};
  struct Case {
    uint32_t ground;
    double grass, sand;
  } cases[] = {
      {0xFF2A5A8C, 1, 0},  // the water's colour
      {0xFF6FA86B, 1, 0},  // the map's
      {0xFF8AB4E8, 0, 1},  // the sky's
      {0xFFFF5A10, 0, 1},  // the lava's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.ground);
    auto w = std::make_unique<EarthseaData>();
    for (int i = 0; i < HMAP_CELLS; i++) w->surface[i].color = c.ground, w->surface[i].topColor = 0;
    LandFigures f = measure_land(*w, palette);
    ASSERT_EQ(f.bands.size(), 2u);
    EXPECT_EQ(f.bands[0].first, "grass");
    EXPECT_EQ(f.bands[0].second, c.grass);
    EXPECT_EQ(f.bands[1].first, "sand");
    EXPECT_EQ(f.bands[1].second, c.sand);
  }
}

TEST(LandFigures, SeenColourLaysTheCoverOverTheGround) {
  struct Case {
    uint32_t ground, cover, seen;
  } cases[] = {
      {0xFF102030, 0x00FFFFFF, 0xFF102030},
      {0xFF102030, 0xFF405060, 0xFF405060},
      {0xFF000000, 0x80FF0000, 0xFF800000},
      {0x00204060, 0x00000000, 0xFF204060},  // the ground's own alpha is no cover
  };
  for (const Case& c : cases) {
    Surface s;
    s.color = c.ground, s.topColor = c.cover;
    EXPECT_EQ(seen_colour(s), c.seen) << std::hex << c.ground << " under " << c.cover;
  }
}

}  // namespace
