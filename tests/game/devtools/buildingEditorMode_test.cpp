// The editor as the current game mode: entering, the rebuild of the terrain,
// the test key and the blinking paste preview.
#include <gtest/gtest.h>

#include <memory>

#include "buildingEditorModeFixture.h"
#include "freeCamera.h"
#include "hmQueries.h"
#include "gen/worldSerial.h"
#include "input.h"
#include "keyBindings.h"
#include "stepDriver.h"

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

// Entered again between steps, as from the tools' menu in a frame, the scheme
// is in the terrain before any step: in the newest terrain and in both states
// the next frames draw and blend between, which the step that laid it would
// only have reached one and two steps later. Until then frames showed the
// world as it was, the fitted camera inside its land; laid in the newer shown
// state alone, the first frames still blended in the land without it.
TEST_F(BuildingEditorModeTest, EnteringAgainLaysTheSchemeBeforeTheFirstFrame) {
  set_game_mode(building_editor_mode);
  drawBlock();
  set_game_mode(nullptr);
  ASSERT_EQ(land(4, 4), 0.0f) << "leaving gave the world back";
  auto newer = std::make_unique<EarthseaData>(*terrain.block), older = std::make_unique<EarthseaData>(*terrain.block);
  render_state_1->earthsea.data = newer.get();
  render_state_0 = new GameObjWorldState(&world.world);
  world.world.addState(render_state_0);
  render_state_0->earthsea.data = older.get();
  set_game_mode(building_editor_mode);
  EXPECT_EQ(world.steps, 0);
  const struct {
    const char* name;
    const EarthseaData* block;
  } blocks[] = {{"the newest terrain", terrain.block.get()}, {"the newer shown state", newer.get()},
                {"the older shown state", older.get()}};
  for (const auto& b : blocks) {
    EXPECT_EQ(b.block->hmap[hmap_index(4, 4)], 1.5f) << b.name;
    EXPECT_TRUE(b.block->surface[hmap_index(3, 3)].hasBuilding()) << b.name;
  }
  render_state_1->earthsea.data = nullptr;
  render_state_0->earthsea.data = nullptr;
  render_state_0 = nullptr;
}

// Before a world is shown there is no terrain to lay the scheme in (the
// program's surface layer does not exist yet): the first step lays it.
TEST_F(BuildingEditorModeTest, EnteredBeforeAWorldIsShownTheFirstStepLaysTheScheme) {
  set_game_mode(building_editor_mode);
  drawBlock();
  set_game_mode(nullptr);
  GameObjWorldState* shown = render_state_1;
  render_state_1 = nullptr;
  set_game_mode(building_editor_mode);
  EXPECT_EQ(land(4, 4), 0.0f);
  render_state_1 = shown;
  step();
  EXPECT_EQ(land(4, 4), 1.5f);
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

// What the last rebuild laid on the old world is no ground of the world made
// under the editor: the rebuild that lays the scheme on it levels only the
// scheme's ground there, not where the old scheme and the paste preview lay.
TEST_F(BuildingEditorModeTest, AWorldMadeUnderTheEditorKeepsItsLandWhereTheOldWorldWasLaid) {
  set_game_mode(building_editor_mode);
  mode.scheme->reset(0, 0, 0, 0);
  mode.scheme->setCell(0, 0, BuildingCell(1u << 3 | BUILDING_SELECTED));
  mode.scheme->setHeight(1, 1, 3.0f);
  mode.copySelected();
  drawBlock();
  mode.tool = Paste;
  mode.hoverX = 40, mode.hoverZ = 40, mode.hoverValid = true;
  mode.blinkCounter = 100, mode.previewVisible = true;
  step();
  ASSERT_EQ(land(41, 41), 3.0f) << "the preview laid";
  ASSERT_EQ(land(6, 6), 0.0f) << "the scheme's ground laid";

  for (int i = 0; i < HMAP_CELLS; i++) terrain->hmap[i] = terrain->targetHmap[i] = 30.0f;
  world_serial++;
  mode.tool = EditTiles;  // the preview hides
  mode.startAnew();       // and the scheme shrinks to a corner at the origin
  step();
  EXPECT_EQ(land(0, 0), 0.0f) << "the new scheme's ground";
  EXPECT_EQ(land(41, 41), 30.0f) << "where the preview lay";
  EXPECT_EQ(terrain->targetHmap[hmap_index(41, 41)], 30.0f) << "where the preview lay";
  EXPECT_EQ(land(6, 6), 30.0f) << "where the old scheme's ground lay";
  EXPECT_EQ(terrain->targetHmap[hmap_index(6, 6)], 30.0f) << "where the old scheme's ground lay";
}

// A world of hills, seas and lava over `base`, with foam, flows, colours,
// overlays and tiles of its own, and a sea beside the scheme's ground (cells
// 14..20 x 2..6) that stands above it once the scheme reaches out to x 10.
void make_world(EarthseaData& t, float base) {
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      const int i = hmap_index(x, z);
      t.hmap[i] = base + float(i % 11);
      t.targetHmap[i] = base + float(i % 13);
      const bool far = x >= 40 && x < 480, nearSea = x >= 14 && x <= 20 && z >= 2 && z <= 6;
      t.water[i] = HeightmapData::Water{};
      t.water[i].setDepth(far ? (i % 7 == 0 ? -8192 : (i % 5 + 1) * 8192) : nearSea ? 8192 : 0);
      t.water[i].setFoam(uint32_t(i % 3));
      t.water[i].flowX = int16_t(i % 101), t.water[i].flowZ = int16_t(-(i % 97));
      t.surface[i].color = 0xFF000000u | uint32_t(i);
      t.surface[i].topColor = uint32_t(i % 5) << 24;
      t.surface[i].building = i % 17 ? 0u : (uint32_t(i % 9 + 1) << 3 | MARK_HOUSE << 24);
    }
}

// Cells whose land, target, fluid or surface differ from `before` in the newest terrain.
int cells_changed(const EarthseaData& before) {
  int changed = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    const HeightmapData::Water &w = HeightmapData::water_cell(i), &bw = before.water[i];
    const HeightmapData::Surface &s = HeightmapData::surface[i], &bs = before.surface[i];
    changed += HeightmapData::hmap[i] != before.hmap[i] || HeightmapData::target_hmap[i] != before.targetHmap[i] ||
               w.word != bw.word || w.flowX != bw.flowX || w.flowZ != bw.flowZ || s.color != bs.color ||
               s.topColor != bs.topColor || s.building != bs.building;
  }
  return changed;
}

// Every way out gives back every cell as the editor found it: from a frame
// between steps, from a frame while a step clones the laid terrain into the
// next state, and by Escape in the editor's own step. The step after keeps it
// so; entering again lays the scheme again with the edits' history kept, and
// leaving again gives the world back again.
TEST_F(BuildingEditorModeTest, LeavingGivesBackTheWorldAsTheEditorFoundIt) {
  cloneTerrainEachStep();
  struct Case {
    const char* way;
    GameMode* to;
    bool inAStep, escape;
  };
  const Case cases[] = {{"to play between steps", play_mode, false, false},
                        {"to the developer camera while a step runs", dev_mode, true, false},
                        {"to the game menu by Escape", game_menu_mode, false, true}};
  for (const Case& c : cases) {
    make_world(newest(), 0.0f);
    const auto before = std::make_unique<EarthseaData>(newest());
    editOnce();
    ASSERT_EQ(HeightmapData::water_cell(hmap_index(16, 4)).depth(), 0) << "the sea drained";
    const int history = mode.undoStack.size();
    mode.rebuildWorld = true;  // as an edit in the last frame asks
    key_table[VK_ESCAPE] = c.escape;
    if (c.inAStep) start_scene_update(0.05f);
    if (!c.escape) set_game_mode(c.to);
    c.inAStep ? wait_for_scene_update() : step();
    key_table[VK_ESCAPE] = 0;
    EXPECT_EQ(cur_game_mode, c.to) << c.way;
    EXPECT_EQ(cells_changed(*before), 0) << c.way;
    if (c.to != play_mode) {  // play's camera follows the player
      EXPECT_LT(getx(HeightmapData::calcSquareDepth(freeCamPos, 1.0f, true)), -1.0f)
          << c.way << ": the camera over the land and sea given back";
    }
    step();
    EXPECT_EQ(cells_changed(*before), 0) << c.way << ", a step later";

    set_game_mode(building_editor_mode);
    step();
    EXPECT_EQ(HeightmapData::hmap[hmap_index(4, 4)], 1.5f) << c.way << ", entered again";
    EXPECT_EQ(HeightmapData::hmap[hmap_index(6, 6)], 0.0f) << c.way << ", entered again: the flat ground";
    EXPECT_TRUE(HeightmapData::surface[hmap_index(3, 3)].hasBuilding()) << c.way << ", entered again";
    EXPECT_EQ(mode.undoStack.size(), history) << c.way << ", entered again";
    set_game_mode(play_mode);
    EXPECT_EQ(cells_changed(*before), 0) << c.way << ", left again";
  }
}

// A world made or loaded under the editor is the one left. Stepped on, the
// editor lays the scheme on it and leaving gives that world back; left before
// it stepped (a load goes on to play at once), it stays as it came.
TEST_F(BuildingEditorModeTest, LeavingGivesBackTheWorldMadeUnderTheEditor) {
  cloneTerrainEachStep();
  for (bool stepped : {true, false}) {
    make_world(newest(), 0.0f);
    editOnce();
    make_world(newest(), 2.0f);
    const auto made = std::make_unique<EarthseaData>(newest());
    world_serial++;
    if (stepped) step();
    set_game_mode(play_mode);
    EXPECT_EQ(cells_changed(*made), 0) << (stepped ? "stepped on" : "left at once");
  }
}

// A sea over the whole world: land at `floor`, its surface at `surface`. The
// editor drains all of it, since it touches the scheme's ground.
void flood_world(EarthseaData& t, float floor, float surface) {
  for (int i = 0; i < HMAP_CELLS; i++) {
    t.hmap[i] = t.targetHmap[i] = floor;
    t.water[i] = HeightmapData::Water{};
    t.water[i].setDepth(int64_t((surface - floor) * DEPTH_SCALE));
    t.surface[i].building = 0;
  }
}

// How far the camera of the frames drawn t into the step stands above the
// land and fluid of the newest terrain under it (negative: inside).
float camera_clearance(float t) {
  Matrix44 m;
  calc_free_cam_tm(&m, t);
  return -getx(HeightmapData::calcSquareDepth(m.r[3], 0.0f, true));
}

// Every way out over a sea the editor drained leaves the camera above the sea
// given back: its position and the previous one, so that neither the frames
// before the next step nor those after it start inside the water. Left before
// it stepped on a world made under it, the editor gives nothing back, and the
// camera, where the last world left it, rises out of the new world's sea.
TEST_F(BuildingEditorModeTest, EveryWayOutLeavesTheCameraAboveTheSeaGivenBack) {
  cloneTerrainEachStep();
  struct Case {
    const char* way;
    GameMode* to;
    bool inAStep, escape, newWorld;
  };
  const Case cases[] = {{"to the developer camera between steps", dev_mode, false, false, false},
                        {"to the developer camera while a step runs", dev_mode, true, false, false},
                        {"to the game menu by Escape", game_menu_mode, false, true, false},
                        {"to the developer camera from a world made under the editor", dev_mode, false, false, true}};
  for (const Case& c : cases) {
    flood_world(newest(), -20.0f, 10.0f);
    editOnce();
    ASSERT_LT(gety(freeCamPos), 10.0f) << c.way << ": the camera fitted under the sea's surface";
    ASSERT_EQ(HeightmapData::water_cell(hmap_index(4, 4)).depth(), 0) << c.way << ": the sea drained";
    if (c.newWorld) {
      flood_world(newest(), -5.0f, 12.0f);
      world_serial++;
    }
    key_table[VK_ESCAPE] = c.escape;
    if (c.inAStep) start_scene_update(0.05f);
    if (!c.escape) set_game_mode(c.to);
    if (c.inAStep || c.escape) c.inAStep ? wait_for_scene_update() : step();
    key_table[VK_ESCAPE] = 0;
    ASSERT_EQ(cur_game_mode, c.to) << c.way;
    const float surface = c.newWorld ? 12.0f : 10.0f;
    ASSERT_EQ(HeightmapData::hmap[hmap_index(4, 4)] + HeightmapData::water_cell(hmap_index(4, 4)).depthf(), surface)
        << c.way << ": the sea given back";
    EXPECT_GT(camera_clearance(0.0f), 1.0f) << c.way << ": the previous position";
    EXPECT_GT(camera_clearance(0.05f), 1.0f) << c.way;
    step();
    EXPECT_GT(camera_clearance(0.0f), 1.0f) << c.way << ", a step later";
    set_game_mode(play_mode);
  }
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
