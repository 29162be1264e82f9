// The editor as the current game mode: entering, the rebuild of the terrain,
// the test key and the blinking paste preview.
#include <gtest/gtest.h>

#include <memory>

#include "buildingEditorModeFixture.h"
#include "freeCamera.h"
#include "gen/worldSerial.h"
#include "input.h"
#include "keyBindings.h"

namespace {

TEST_F(BuildingEditorModeTest, EnteringRebuildsTheTerrainAndFramesTheScheme) {
  ASSERT_NE(building_editor_mode, nullptr);
  terrain->water[hmap_index(4, 4)].setDepth(-4 * 8192);  // lava the flattened land would hold up
  set_game_mode(building_editor_mode);
  ASSERT_NE(mode.scheme, nullptr);
  drawBlock();
  mode.fitCamera();
  mode.rebuildWorld = true;
  step();
  EXPECT_FALSE(mode.rebuildWorld);
  EXPECT_EQ(land(4, 4), 1.5f);
  EXPECT_TRUE(terrain->surface[hmap_index(3, 3)].hasBuilding());
  EXPECT_EQ(terrain->water[hmap_index(4, 4)].depth(), 0);
  EXPECT_EQ(world.steps, 1) << "the world keeps stepping underneath";
}

// A world made while the editor runs (a world-script reload) brings land and a
// sea of its own and finds the camera where the last world left it: the next
// step lays the scheme on it, drains the sea beside it and fits the camera on
// the scheme. Water away from the scheme stays the world's.
TEST_F(BuildingEditorModeTest, AWorldMadeUnderTheEditorGetsTheSchemeAndTheCamera) {
  set_game_mode(building_editor_mode);
  drawBlock();
  mode.fitCamera();
  mode.rebuildWorld = true;
  step();
  const __m128 fitted = freeCamPos;
  for (int i = 0; i < HMAP_CELLS; i++) {
    terrain->hmap[i] = terrain->targetHmap[i] = 30.0f;
    terrain->surface[i].building = 0;
  }
  const int sea = hmap_index(6, 6);
  terrain->water[sea].setDepth(10 * 8192);
  freeCamPos = freeCamPosPrev = make_vec4(100, 5, 100, 1);
  world_serial++;
  step();
  EXPECT_EQ(land(4, 4), 1.5f);
  EXPECT_EQ(land(6, 6), 0.0f) << "the flat ground around the scheme";
  EXPECT_EQ(land(100, 100), 30.0f) << "the world's own land";
  EXPECT_TRUE(terrain->surface[hmap_index(3, 3)].hasBuilding());
  EXPECT_EQ(terrain->water[sea].depth(), 0);
  EXPECT_FLOAT_EQ(getx(freeCamPos), getx(fitted));
  EXPECT_FLOAT_EQ(gety(freeCamPos), gety(fitted));
  EXPECT_FLOAT_EQ(getz(freeCamPos), getz(fitted));

  const int away = hmap_index(40, 6);
  terrain->water[away].setDepth(8192);
  mode.rebuildWorld = true;
  step();
  EXPECT_EQ(terrain->water[away].depth(), 8192);
}

// A world of hills, seas and lava: the editor entered, a tile placed, undone,
// and the editor left. The scheme's ground as it was with the tile (its
// rectangle and two cells around, corners 1..13 x 1..7) is flat and dry; the
// sea beside it that stands above it is emptied, the pond below it stays;
// every other cell holds the land and the fluid it held.
TEST_F(BuildingEditorModeTest, TheWorldAwayFromTheSchemeIsAsItWasAfterTheEditor) {
  auto nearSea = [](int x, int z) { return x >= 14 && x <= 20 && z >= 2 && z <= 6; };
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      const int i = hmap_index(x, z);
      terrain->hmap[i] = terrain->targetHmap[i] = float(i % 11);
      const bool far = x >= 40 && x < 480;
      terrain->water[i].setDepth(far ? (i % 7 == 0 ? -8192 : (i % 5 + 1) * 8192) : nearSea(x, z) ? 8192 : 0);
    }
  for (int z = 3; z <= 5; z++) {  // its surface -1 lies below the flat ground
    const int i = hmap_index(0, z);
    terrain->hmap[i] = terrain->targetHmap[i] = -2.0f;
    terrain->water[i].setDepth(8192);
  }
  const auto before = std::make_unique<EarthseaData>(*terrain.block);
  set_game_mode(building_editor_mode);
  drawBlock();
  mode.scheme->trim();  // cells 3..4, corners 3..5
  mode.rebuildWorld = true;
  step();
  mode.pushUndo(ActionTiles);
  mode.scheme->setCell(10, 4, BuildingCell(1u << 3));
  mode.rebuildWorld = true;
  step();
  mode.undo();
  step();
  set_game_mode(play_mode);
  int kept = 0, flatAndDry = 0, drained = 0;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      const int i = hmap_index(x, z);
      const bool sameLand = terrain->hmap[i] == before->hmap[i] && terrain->targetHmap[i] == before->targetHmap[i];
      if (x >= 1 && x <= 13 && z >= 1 && z <= 7) {
        const bool scheme = x >= 3 && x <= 5 && z >= 3 && z <= 5;
        flatAndDry += terrain->hmap[i] == (scheme ? 1.5f : 0.0f) && terrain->water[i].depth() == 0;
      } else if (nearSea(x, z)) {
        drained += sameLand && terrain->water[i].depth() == 0;
      } else {
        kept += sameLand && terrain->water[i].word == before->water[i].word;
      }
    }
  EXPECT_EQ(kept, HMAP_CELLS - 13 * 7 - 7 * 5) << "cells away from the scheme";
  EXPECT_EQ(flatAndDry, 13 * 7) << "the scheme's ground";
  EXPECT_EQ(drained, 7 * 5) << "the sea that would flood the ground";
}

TEST_F(BuildingEditorModeTest, TestKeyDropsTheLandToZero) {
  set_game_mode(building_editor_mode);
  drawBlock();
  mode.rebuildWorld = true;
  step();
  ASSERT_EQ(land(4, 4), 1.5f);
  key_table[button_keys[B_test]] |= 2;  // released this step
  step();
  EXPECT_EQ(land(4, 4), 0.0f);
  EXPECT_EQ(terrain->targetHmap[hmap_index(4, 4)], 1.5f) << "the land rises back toward the targets";
  clear_input();
  mode.rebuildWorld = true;
  step();
  EXPECT_EQ(land(4, 4), 1.5f);
}

TEST_F(BuildingEditorModeTest, PreviewBlinksOverTheHoveredCorner) {
  set_game_mode(building_editor_mode);
  mode.scheme->reset(0, 0, 0, 0);
  mode.scheme->setCell(0, 0, BuildingCell(1u << 3 | BUILDING_SELECTED));
  mode.copySelected();
  mode.scheme->reset(0, 0, 0, 0);
  mode.tool = Paste;
  mode.mirrorX = mode.mirrorZ = false;
  mode.hoverX = 20, mode.hoverZ = 20, mode.hoverValid = true;
  mode.blinkCounter = 0, mode.previewVisible = false;
  std::string shown;
  for (int i = 0; i < 20; i++) {
    step();
    shown += terrain->surface[hmap_index(20, 20)].hasBuilding() ? '#' : '.';
  }
  EXPECT_EQ(shown, "############....####");
}

TEST_F(BuildingEditorModeTest, CameraStaysWithinHalfAWorldOfTheScheme) {
  set_game_mode(building_editor_mode);
  struct Case {
    float x, z, wx, wz;
  };
  const Case cases[] = {{300, -300, -212, 212}, {256, -256, 256, 256}, {1000, 10, -24, 10}};
  for (const Case& c : cases) {
    freeCamPos = make_vec4(c.x, 5, c.z, 1);
    step();
    EXPECT_FLOAT_EQ(getx(freeCamPos), c.wx);
    EXPECT_FLOAT_EQ(getz(freeCamPos), c.wz);
    EXPECT_FLOAT_EQ(getx(freeCamPosPrev), c.wx) << "the previous position moves along";
  }
}

TEST_F(BuildingEditorModeTest, UndoAndMessagesCountDownPerStep) {
  set_game_mode(building_editor_mode);
  mode.setMessage("hello", 0.1f);
  step();
  EXPECT_FLOAT_EQ(mode.messageTime, 0.05f);
  step();
  step();
  EXPECT_LT(mode.messageTime, 0.0f);
}

}  // namespace
