// The terrain rebuilt from the scheme and the paste preview.
#include <gtest/gtest.h>

#include <string>

#include "buildingEditorFixture.h"
#include "misc/qy_heapStats.h"
#include "terrainBlock.h"

namespace {

TEST(BuildingEditorRebuild, WritesTheSchemeAndTheLand) {
  TerrainBlock terrain;
  HeightmapData::Surface& stale = terrain->surface[hmap_index(100, 100)];
  stale.building = tile_word(5, 1, 2, 3) | 0x7F000000u;
  terrain->targetHmap[hmap_index(50, 50)] = 9.0f;
  terrain->targetHmap[hmap_index(5, 6)] = 9.0f;
  TestEditor e;
  e.scheme->setCell(2, 3, BuildingCell(tile_word(4, 5, 6, 1)));
  for (int z = 3; z <= 4; z++)
    for (int x = 2; x <= 3; x++) e.scheme->setHeight(x, z, 1.5f);
  e.rebuildWorld = true;
  e.rebuildTerrain(false);
  EXPECT_FALSE(e.rebuildWorld);
  EXPECT_EQ(stale.building, (tile_word(5, 1, 2, 3) & ~BUILDING_TILE_MASK) | 0x7F000000u);
  EXPECT_EQ(terrain->surface[hmap_index(2, 3)].cell(), tile_word(4, 5, 6, 1));
  EXPECT_EQ(terrain->targetHmap[hmap_index(50, 50)], 9.0f) << "the world's own, away from the scheme";
  EXPECT_EQ(terrain->targetHmap[hmap_index(5, 6)], 0.0f) << "the flat ground two cells around the scheme";
  EXPECT_EQ(terrain->targetHmap[hmap_index(3, 4)], 1.5f);
  EXPECT_EQ(terrain->hmap[hmap_index(3, 4)], 1.5f);
  EXPECT_EQ(terrain->hmap[hmap_index(4, 4)], 0.0f);

  e.rebuildTerrain(true);  // the test key: the land starts from 0 again
  EXPECT_EQ(terrain->hmap[hmap_index(3, 4)], 0.0f);
  EXPECT_EQ(terrain->targetHmap[hmap_index(3, 4)], 1.5f);
}

// One tile at cell (20, 20): its flat ground is corners 18..23 both ways, the
// ring the fills start from 17 and 24.
void lay_one_tile(TestEditor& e) {
  e.scheme->reset(20, 20, 1, 1);
  e.scheme->setCell(20, 20, BuildingCell(tile_word(1)));
  e.rebuildTerrain(false);
}

// The terrain the first rebuild keeps goes with an editor destroyed before it
// was put back.
TEST(BuildingEditorRebuild, AnEditorDestroyedFreesTheTerrainItKeeps) {
  TerrainBlock terrain;
  const int64_t live = heap_thread_live_blocks();
  {
    TestEditor e;
    lay_one_tile(e);
    ASSERT_NE(e.keptTerrain, nullptr);
  }
  EXPECT_EQ(heap_thread_live_blocks(), live);
}

// A body is found from the ring cell by cell in all four directions: a straight
// channel leaving each side of the ground is emptied to its far end.
TEST(BuildingEditorRebuild, TheFillFollowsABodyAwayFromEverySide) {
  TerrainBlock terrain;
  for (int i = 0; i < HMAP_CELLS; i++) terrain->hmap[i] = terrain->targetHmap[i] = 1.0f;
  struct Channel {
    const char* way;
    int x, z, dx, dz;  // its ring cell and the way it leaves the ground
  };
  const Channel channels[] = {{"-x", 17, 20, -1, 0}, {"+x", 24, 21, 1, 0}, {"-z", 20, 17, 0, -1}, {"+z", 21, 24, 0, 1}};
  for (const Channel& c : channels)
    for (int k = 0; k < 8; k++) terrain->water[hmap_index(c.x + c.dx * k, c.z + c.dz * k)].setDepth(8192);
  terrain->water[hmap_index(40, 40)].setDepth(8192);  // a pond apart from the ground
  TestEditor e;
  lay_one_tile(e);
  for (const Channel& c : channels)
    EXPECT_EQ(terrain->water[hmap_index(c.x + c.dx * 7, c.z + c.dz * 7)].depth(), 0) << c.way;
  EXPECT_EQ(terrain->water[hmap_index(40, 40)].depth(), 8192);
}

// Water and lava alike flood the ground where their surface stands above it.
TEST(BuildingEditorRebuild, FluidOnTheRingIsEmptiedWhereItsSurfaceStandsAboveTheGround) {
  struct Case {
    const char* what;
    int x, z;     // a cell of the ring
    float land;   // under the fluid
    float depth;  // negative: lava
    bool drained;
  };
  const Case cases[] = {
      {"water above", 17, 19, -1.0f, 2.0f, true},  {"water below", 17, 22, -3.0f, 2.0f, false},
      {"lava above", 24, 19, -1.0f, -2.0f, true},  {"lava below", 24, 22, -3.0f, -2.0f, false},
  };
  for (const Case& c : cases) {
    TerrainBlock terrain;
    const int i = hmap_index(c.x, c.z);
    terrain->hmap[i] = terrain->targetHmap[i] = c.land;
    terrain->water[i].setDepth(int64_t(c.depth * 8192.0f));
    TestEditor e;
    lay_one_tile(e);
    EXPECT_EQ(terrain->water[i].depth() == 0, c.drained) << c.what;
  }
}

// A rebuild after an edit levels what the last one laid and the new scheme no
// longer covers: the ground of a scheme that moved, the corners of a preview
// that hid.
TEST(BuildingEditorRebuild, WhatTheLastRebuildLaidIsLevelledAgain) {
  TerrainBlock terrain;
  TestEditor e;
  e.scheme->setCell(30, 30, BuildingCell(tile_word(1)));
  e.scheme->setHeight(31, 31, 2.0f);
  e.rebuildTerrain(false);
  ASSERT_EQ(terrain->hmap[hmap_index(31, 31)], 2.0f);
  e.scheme->reset(5, 5, 1, 1);
  e.scheme->setCell(5, 5, BuildingCell(tile_word(1)));
  e.rebuildTerrain(false);
  EXPECT_EQ(terrain->hmap[hmap_index(31, 31)], 0.0f) << "the scheme's old ground";
  EXPECT_EQ(terrain->targetHmap[hmap_index(31, 31)], 0.0f) << "the scheme's old ground";

  e.scheme->setCell(0, 0, BuildingCell(tile_word(1) | BUILDING_SELECTED));
  e.scheme->setHeight(1, 1, 3.0f);
  e.copySelected();
  e.scheme->setHeight(1, 1, 0.0f);
  e.tool = Paste;
  e.hoverX = 60, e.hoverZ = 60, e.hoverValid = e.previewVisible = true;
  e.rebuildTerrain(false);
  ASSERT_EQ(terrain->hmap[hmap_index(61, 61)], 3.0f);
  e.previewVisible = false;
  e.rebuildTerrain(false);
  EXPECT_EQ(terrain->hmap[hmap_index(61, 61)], 0.0f) << "the preview's corners";
  EXPECT_EQ(terrain->targetHmap[hmap_index(61, 61)], 0.0f) << "the preview's corners";
}

TEST(BuildingEditorRebuild, PreviewFollowsTheHoverWithItsMirrorImage) {
  TerrainBlock terrain;
  TestEditor e;
  e.scheme->setCell(0, 0, BuildingCell(tile_word(7) | BUILDING_SELECTED));
  e.copySelected();
  e.scheme->reset(0, 0, 0, 0);
  e.mirrorX = true, e.mirrorAxisX = 10;
  e.hoverX = 2, e.hoverZ = 0, e.hoverValid = true;
  struct Case {
    bool visible, valid;
    bool shown;
  };
  const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    e.previewVisible = c.visible, e.hoverValid = c.valid;
    e.rebuildTerrain(false);
    EXPECT_EQ(terrain->surface[hmap_index(2, 0)].hasBuilding(), c.shown);
    EXPECT_EQ(terrain->surface[hmap_index(7, 0)].hasBuilding(), c.shown);
  }
}

TEST(BuildingEditorRebuild, PreviewShowsTwelveStepsAndHidesFour) {
  TestEditor e;
  e.tool = Paste;
  std::string shown;
  int rebuilds = 0;
  for (int i = 0; i < 34; i++) {
    e.rebuildWorld = false;
    e.stepPreviewBlink();
    shown += e.previewVisible ? '#' : '.';
    rebuilds += e.rebuildWorld;
  }
  EXPECT_EQ(shown, "############....############....##");
  EXPECT_EQ(rebuilds, 26 + 2) << "every shown step and the two that hide it";
  e.tool = EditTiles;
  e.stepPreviewBlink();
  EXPECT_FALSE(e.previewVisible);
}

}  // namespace
