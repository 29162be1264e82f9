// The editor as the current game mode, stepped by the scene's step driver on
// a world double, over a terrain block.
#pragma once

#include "buildingEditorMode.h"
#include "hmData.h"
#include "sceneFixture.h"
#include "terrainBlock.h"

class BuildingEditorModeTest : public SceneTest {
 protected:
  TerrainBlock terrain;
  BuildingEditorMode& mode = *static_cast<BuildingEditorMode*>(building_editor_mode);

  void SetUp() override {
    SceneTest::SetUp();
    startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
    mode.tool = EditTiles;
    mode.hoverValid = false;
  }
  void TearDown() override {
    set_game_mode(nullptr);
    SceneTest::TearDown();
  }
  // A 2 x 2 block of tiles with its corners 1.5 high at (3..4, 3..4).
  void drawBlock() {
    mode.scheme->reset(0, 0, 0, 0);
    for (int z = 3; z < 5; z++)
      for (int x = 3; x < 5; x++) mode.scheme->setCell(x, z, BuildingCell(1u << 3));
    for (int z = 3; z <= 5; z++)
      for (int x = 3; x <= 5; x++) mode.scheme->setHeight(x, z, 1.5f);
  }
  float land(int x, int z) { return terrain->hmap[hmap_index(x, z)]; }
};
