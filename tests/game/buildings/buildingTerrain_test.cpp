// The scheme cache and the terrain operations of buildings: site tests, mean
// heights, placement through the hooks, rubble, deformation and visual damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "buildingPlacement.h"
#include "gen/gameobjFuncTable.h"
#include "misc/qy_random.h"
#include "physfsScratch.h"
#include "schemeCache.h"
#include "schemeTables.h"
#include "terrainBlock.h"

namespace {

using namespace HeightmapData;

// The effect hook is a plain function pointer and cannot carry state, so the calls are recorded in
// this global.
std::vector<std::pair<int, int>> rubble_fx;
void record_rubble_fx(int x, int z) { rubble_fx.emplace_back(x, z); }

// A 2 x 2 scheme at the origin: tiles in three cells, corner heights 1..9.
BuildingScheme hut() {
  // Cells run row by row and a cell's tile starts at bit 3. Index 2, cell (0, 1), stays without a
  // tile, so corner (0, 2), height 7, is the only corner that touches no tile.
  BuildingScheme s;
  s.reset(0, 0, 2, 2);
  s.cells[0] = BuildingCell(1 << 3);
  s.cells[1] = BuildingCell(2 << 3 | 1);
  s.cells[3] = BuildingCell(1 << 3 | 4);
  for (int i = 0; i < 9; i++) s.heights[i] = float(i + 1);
  return s;
}

// The fixed seed makes the random draws repeatable. The hook is global, so TearDown clears it
// again for later tests.
class BuildingTerrain : public ::testing::Test {
 protected:
  TerrainBlock terrain;
  BuildingScheme scheme = hut();

  void SetUp() override {
    game_rnd_seed = 77;
    rubble_fx.clear();
    gameobj_func_table.spawn_rubble_fx = record_rubble_fx;
  }
  void TearDown() override { gameobj_func_table.spawn_rubble_fx = nullptr; }
  Surface& cell(int x, int z) { return surface[hmap_index(x, z)]; }
};

TEST_F(BuildingTerrain, EmptySchemeIsHarmless) {
  BuildingScheme empty;
  float water = 5, lava = 5;
  EXPECT_TRUE(can_spawn_building(3, 3, 0, &empty, 0xFF, 0x12));
  EXPECT_EQ(calc_building_placement_y(3, 3, 0, &empty), 0.0f);
  EXPECT_EQ(compute_deformation_damage(3, 3, 0, &empty, water, lava), 0.0f);
  EXPECT_EQ(water, 0.0f);
  EXPECT_EQ(lava, 0.0f);
  // A null scheme is not treated like an empty one: the outputs keep their values, and the site
  // test and the spawn below refuse it.
  float untouched = 5;
  EXPECT_EQ(compute_deformation_damage(3, 3, 0, nullptr, untouched, untouched), 0.0f);
  EXPECT_EQ(untouched, 5.0f);
  EXPECT_FALSE(can_spawn_building(3, 3, 0, nullptr, 0, 0));
  EXPECT_FALSE(spawn_building(3, 3, 0, 0.0f, nullptr, true));
}

TEST_F(BuildingTerrain, SiteTestReadsTheMarksUnderEveryCell) {
  cell(11, 10).setMarks(MARK_OBJ | 0x40);  // under the second cell
  struct Case {
    unsigned mask, value;
    bool ok;
  };
  // The results fit the rule that marks & mask equals value in each cell with a tile. The last
  // case fails although the second cell has the 0x40 mark, because the first cell lacks it.
  const Case cases[] = {{0, 0, true}, {MARK_HOUSE, 0, true}, {MARK_OBJ, 0, false}, {0, 0x100, false},
                        {0x40, 0x40, false}};
  for (const Case& c : cases)
    EXPECT_EQ(can_spawn_building(10, 10, 0, &scheme, c.mask, c.value), c.ok) << c.mask << " " << c.value;
  cell(10, 11).setMarks(MARK_OBJ);  // under the cell without a tile: not tested
  cell(11, 10).setMarks(0);
  EXPECT_TRUE(can_spawn_building(10, 10, 0, &scheme, MARK_OBJ, 0));
}

TEST_F(BuildingTerrain, PlacementHeightIsTheMeanTargetUnderUsedCorners) {
  for (int z = 0; z < 3; z++)
    for (int x = 0; x < 3; x++) target_hmap[hmap_index(20 + x, 20 + z)] = float(x * 10 + z);
  // Corner (0, 2) touches only the cell without a tile, so it is not visited.
  EXPECT_FLOAT_EQ(calc_building_placement_y(20, 20, 0, &scheme), (99 - 2) / 8.0f);
}

TEST_F(BuildingTerrain, SpawnWritesThroughTheHooks) {
  ASSERT_TRUE(spawn_building(100, 200, 0, 2.0f, &scheme, false));
  EXPECT_EQ(cell(101, 200).cell(), uint32_t(2 << 3 | 1));
  EXPECT_TRUE(cell(101, 200).marks() & MARK_HOUSE);
  EXPECT_FALSE(cell(100, 201).hasBuilding());
  // The last corner's height 9 plus the placement height 2 gives 11. With the last argument false
  // only the target map changes; with true, as below, both maps do.
  EXPECT_EQ(target_hmap[hmap_index(102, 202)], 11.0f);
  EXPECT_EQ(hmap[hmap_index(102, 202)], 0.0f);
  ASSERT_TRUE(spawn_building(511, 511, 0, 0.0f, &scheme, true));
  EXPECT_EQ(hmap[hmap_index(1, 1)], 9.0f);  // wrapped
  EXPECT_EQ(target_hmap[hmap_index(1, 1)], 9.0f);
}

TEST_F(BuildingTerrain, RubbleOnlyLowersAndSparesReplacedTiles) {
  for (int i = 0; i < HMAP_CELLS; i++) hmap[i] = target_hmap[i] = 3.0f;
  spawn_building(50, 50, 0, 0.0f, &scheme, false);
  BuildingScheme replacement;
  // Only cell (51, 50) gets a tile in the replacement. Its old tile is still cleared, but it shows
  // no effect, so the list below has two entries instead of three.
  replacement.setCell(1, 0, BuildingCell(5 << 3));
  spawn_rubble(50, 50, 0, 0.0f, &scheme, true, &replacement);
  EXPECT_FALSE(cell(50, 50).hasBuilding());
  EXPECT_FALSE(cell(51, 50).hasBuilding());
  EXPECT_FALSE(cell(51, 50).marks() & MARK_HOUSE);
  EXPECT_EQ(rubble_fx, (std::vector<std::pair<int, int>>{{50, 50}, {51, 51}}));
  for (int z = 50; z <= 52; z++)
    for (int x = 50; x <= 52; x++) {
      if (x == 50 && z == 52) continue;  // touches no tile
      int i = hmap_index(x, z);
      EXPECT_LE(target_hmap[i], 3.0f);
      EXPECT_LT(hmap[i], 3.0f);
      EXPECT_EQ(cell(x, z).color >> 24, 0u);
    }
  // Over cleared cells: no cell changes and no effect, but every corner still
  // sinks and turns grey.
  rubble_fx.clear();
  cell(50, 50).building |= 0x3FC00;  // textures only: not a tile
  uint64_t before = game_rnd_seed;
  spawn_rubble(50, 50, 0, 0.0f, &scheme, true, nullptr);
  EXPECT_TRUE(rubble_fx.empty());
  EXPECT_EQ(cell(50, 50).building & 0xFFFFFF, 0x3FC00u);
  // The moved seed shows that the corners were still worked on although no cell changed.
  EXPECT_NE(uint64_t(game_rnd_seed), before);
}

TEST_F(BuildingTerrain, RubbleDrawsInPlacementOrder) {
  // The ground lies far above any rubble height, so the rule that rubble only lowers lets every
  // corner change.
  for (int i = 0; i < HMAP_CELLS; i++) hmap[i] = target_hmap[i] = 100.0f;
  game_rnd_seed = 5;
  spawn_rubble(0, 0, 0, 1.0f, &scheme, false, nullptr);
  // This copy repeats the draws in order, first the height and then the grey, so another order in
  // spawn_rubble fails here.
  uint64_t seed = 5;
  // The first corner visited is (0, 0) with height 1.
  float v = (RndGen::frand(seed) * 0.3f + 0.1f) * 1.0f + 1.0f;
  float g = RndGen::frand(seed) * 0.2f + 0.1f;
  EXPECT_EQ(target_hmap[0], v);
  // The current height goes halfway to the target at once: for v = 1.2 it would be 50.6.
  EXPECT_EQ(hmap[0], 100.0f + (v - 100.0f) * 0.5f);
  uint32_t grey = uint32_t(lrintf(g * 255.0f));
  EXPECT_EQ(cell(0, 0).color, grey << 16 | grey << 8 | grey);
}

TEST_F(BuildingTerrain, DeformationIgnoresAUniformShift) {
  for (int z = 0; z <= 2; z++)
    for (int x = 0; x <= 2; x++) target_hmap[hmap_index(30 + x, 40 + z)] = scheme.getHeight(x, z) + 7.25f;
  water_cell(hmap_index(30, 40)).setDepth(3 * 8192);
  // Negative depth counts as lava, positive as water, in units of 1/8192. The extra 5 leaves a
  // remainder, so integer and float division give different means.
  water_cell(hmap_index(31, 40)).setDepth(-9 * 8192 - 5);
  float water = -1, lava = -1;
  EXPECT_EQ(compute_deformation_damage(30, 40, 0, &scheme, water, lava), 0.0f);
  // Eight corners touch a tile; the means divide as integers.
  EXPECT_EQ(water, float(3 * 8192 / 8) / 8192.0f);
  // 73733 / 8 is cut to 9216, which gives 1.125.
  EXPECT_EQ(lava, float((9 * 8192 + 5) / 8) / 8192.0f);
  EXPECT_NE(lava, (9 * 8192 + 5) / 8.0f / 8192.0f);
  target_hmap[hmap_index(31, 41)] += 3.0f;  // one corner pushed up by 3
  double mean = 3.0 / 8;
  // The mean offset is 0.375, so seven corners are off by 0.375 and one by 2.625. Their cubes add
  // up to about 18.46, and a thirtieth of that is about 0.615.
  double expected = 7 * std::pow(mean, 3) + std::pow(3.0 - mean, 3);
  EXPECT_NEAR(compute_deformation_damage(30, 40, 0, &scheme, water, lava), expected / 30, 1e-4);
}

TEST_F(BuildingTerrain, VisualDamageDarkensOnlyBuildings) {
  cell(60, 60).topColor = 0x80FF0000;
  uint64_t before = game_rnd_seed;
  // Without a building the call must change no colour and draw no random number.
  apply_building_visual_damage(60, 60);
  EXPECT_EQ(cell(60, 60).topColor, 0x80FF0000u);
  EXPECT_EQ(uint64_t(game_rnd_seed), before);
  apply_cell(60, 60, BuildingCell(1 << 3));
  cell(60, 60).topColor = 0x80FF0000;
  // Forty calls bring all four corners of the cell close to a limit, a red of about a tenth of 255
  // and a nearly full top byte. Only one corner's colour was set here, so the limit must not
  // depend on the start.
  for (int k = 0; k < 40; k++) apply_building_visual_damage(60, 60);
  for (auto [x, z] : {std::pair{60, 60}, {61, 60}, {60, 61}, {61, 61}}) {
    D3dColor c = cell(x, z).topColor;
    EXPECT_GE(c.u >> 24, 0xF0u);
    EXPECT_NEAR(double((c.u >> 16) & 255), 25.5, 2.0);
  }
}

class SchemeCache : public PhysfsScratch {
 protected:
  void TearDown() override {
    free_building_schemes();
    PhysfsScratch::TearDown();
  }
};

TEST_F(SchemeCache, LooksUpIgnoringCaseAndRetriesFailures) {
  set_building_tables({"wall", "roof"}, {"floor"});
  // This miss must not be stored, or the lookup after the file is written would still return null.
  EXPECT_EQ(get_building_scheme("Tower"), nullptr);
  std::filesystem::create_directories(dir / "buildings");
  std::ofstream(dir / "buildings/Tower.bld") << "";
  ASSERT_TRUE(hut().save("buildings/Tower.bld"));
  BuildingScheme* tower = get_building_scheme("Tower");
  ASSERT_NE(tower, nullptr);
  EXPECT_STREQ(tower->name.ptr(), "Tower");
  // Other spellings must return the same object and add no second entry.
  EXPECT_EQ(get_building_scheme("TOWER"), tower);
  EXPECT_EQ(get_building_scheme("tower"), tower);
  EXPECT_EQ(building_schemes.size(), 1);
  expect_same_scheme(*tower, hut());
}

}  // namespace
