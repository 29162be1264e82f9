// The terrain rebuilt from the scheme and the paste preview.
#include <gtest/gtest.h>

#include <string>

#include "buildingEditorFixture.h"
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
