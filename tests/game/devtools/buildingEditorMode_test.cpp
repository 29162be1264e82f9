// The editor as the current game mode, stepped by the scene's step driver on
// a world double: entering, the rebuild of the terrain, the test key and the
// blinking paste preview.
#include <gtest/gtest.h>
#include <imgui.h>
#include <physfs.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../buildings/schemeTables.h"
#include "buildingEditorMode.h"
#include "buildingTables.h"
#include "d3d_device.h"
#include "freeCamera.h"
#include "imguiWindowProbe.h"
#include "input.h"
#include "keyBindings.h"
#include "misc/qy_paths.h"
#include "sceneFixture.h"
#include "schemeFileBytes.h"
#include "terrainBlock.h"

namespace {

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

TEST_F(BuildingEditorModeTest, EnteringRebuildsTheTerrainAndFramesTheScheme) {
  ASSERT_NE(building_editor_mode, nullptr);
  set_game_mode(building_editor_mode);
  ASSERT_NE(mode.scheme, nullptr);
  drawBlock();
  mode.fitCamera();
  mode.rebuildWorld = true;
  step();
  EXPECT_FALSE(mode.rebuildWorld);
  EXPECT_EQ(land(4, 4), 1.5f);
  EXPECT_TRUE(terrain->surface[hmap_index(3, 3)].hasBuilding());
  EXPECT_EQ(world.steps, 1) << "the world keeps stepping underneath";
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

// The windows, one ImGui frame at a time, with keys and the mouse fed to
// ImGui as the backend feeds them (key indices are virtual-key codes).
// The file popups list and write a scratch folder, mounted and made the write
// folder and the program folder.
class BuildingEditorWindows : public BuildingEditorModeTest {
 protected:
  std::filesystem::path dir;
  char savedAppPath[260];

  void SetUp() override {
    BuildingEditorModeTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("qy_editor_windows_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "buildings");
    ASSERT_TRUE(PHYSFS_init(nullptr));
    ASSERT_TRUE(PHYSFS_setWriteDir(dir.c_str()));
    ASSERT_TRUE(PHYSFS_mount(dir.c_str(), nullptr, 1));
    memcpy(savedAppPath, app_path, sizeof app_path);
    snprintf(app_path, sizeof app_path, "%s/", dir.c_str());
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.KeyMap[ImGuiKey_Escape] = 0x1B;
    io.KeyMap[ImGuiKey_Enter] = 0x0D;
    d3d_wd = 1024, d3d_ht = 768;
    io.DisplaySize = ImVec2(1024, 768);
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    mouse_over = true;
    set_game_mode(building_editor_mode);
    mode.popupOpen = mode.cameraMode = false;
    moveMouse(512, 500);
  }
  void TearDown() override {
    ImGui::DestroyContext();
    mouse_over = false;
    memcpy(app_path, savedAppPath, sizeof app_path);
    PHYSFS_deinit();
    std::filesystem::remove_all(dir);
    BuildingEditorModeTest::TearDown();
  }
  void moveMouse(float x, float y) {
    mouse_pos[0] = x, mouse_pos[1] = y;
    ImGui::GetIO().MousePos = ImVec2(x, y);
  }
  void frame() {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    mode.beforeRender();
    ImGui::Render();
  }
  // A key pressed in one frame and let go in the next.
  void tap(int button) {
    ImGui::GetIO().KeysDown[button_keys[button]] = true;
    frame();
    ImGui::GetIO().KeysDown[button_keys[button]] = false;
    frame();
  }
  void tapEscape() {
    ImGui::GetIO().KeysDown[0x1B] = true;
    frame();
    ImGui::GetIO().KeysDown[0x1B] = false;
    frame();
  }
  // Through the save popup: its key, the name typed, Enter; the popup's folder released in the next step.
  void saveAs(const char* name) {
    tap(B_save);
    frame();  // the name field takes the keyboard
    ImGui::GetIO().AddInputCharactersUTF8(name);
    frame();
    ImGui::GetIO().KeysDown[0x0D] = true;
    frame();
    ImGui::GetIO().KeysDown[0x0D] = false;
    frame();
    step();
  }
  SchemeBytes read(const char* name) {
    std::ifstream f(dir / "buildings" / name, std::ios::binary);
    return SchemeBytes(std::istreambuf_iterator<char>(f), {});
  }
  // Looking straight down from 20 units over (10.5, 20.5): the middle of the
  // screen is cell (10, 20), and a cell is 24 pixels wide.
  void lookDownAtCell10_20() {
    freeCamPos = freeCamPosPrev = make_vec4(10.5f, 20, 20.5f, 1);
    freeCamVA = -3.14159265f / 2;
    freeCamHA = 0;
  }
};

TEST_F(BuildingEditorWindows, ToolKeysAndMirrorKeys) {
  const struct {
    int button, tool;
  } cases[] = {{B_ht_tool, EditHeight}, {B_sel_tool, Select}, {B_paste_tool, Paste}, {B_tile_tool, EditTiles}};
  for (const auto& c : cases) {
    mode.rebuildWorld = false;
    tap(c.button);
    EXPECT_EQ(mode.tool, c.tool);
    EXPECT_TRUE(mode.rebuildWorld);
  }
  tap(B_x_mirror);
  EXPECT_TRUE(mode.mirrorX);
  tap(B_x_mirror);
  EXPECT_FALSE(mode.mirrorX);
  tap(B_z_mirror);
  EXPECT_TRUE(mode.mirrorZ);
  mode.mirrorZ = false;
}

TEST_F(BuildingEditorWindows, APopupTakesTheKeysButTheDeveloperCameraStillLeaves) {
  tap(B_load);
  ASSERT_TRUE(mode.popupOpen);
  tap(B_ht_tool);
  EXPECT_EQ(mode.tool, EditTiles);
  tap(B_editcam);
  EXPECT_FALSE(mode.cameraMode);
  tap(B_devcam);
  EXPECT_EQ(cur_game_mode, dev_mode);
}

TEST_F(BuildingEditorWindows, EscapeClosesOnlyThePopup) {
  tap(B_save);
  ASSERT_TRUE(mode.popupOpen);
  tapEscape();
  EXPECT_TRUE(mode.closeFileList);
  EXPECT_EQ(cur_game_mode, building_editor_mode);
  step();
  EXPECT_FALSE(mode.popupOpen);
  EXPECT_EQ(mode.fileList, nullptr);
  EXPECT_EQ(cur_game_mode, building_editor_mode) << "the game menu did not open";
  tap(B_ht_tool);
  EXPECT_EQ(mode.tool, EditHeight) << "keys reach the editor again";
  mode.tool = EditTiles;
}

TEST_F(BuildingEditorWindows, SavePopupWritesTheTypedName) {
  drawBlock();
  tap(B_save);
  ASSERT_TRUE(mode.popupOpen);
  frame();  // the name field takes the keyboard
  ImGui::GetIO().AddInputCharactersUTF8("house");
  frame();
  ImGui::GetIO().KeysDown[0x0D] = true;
  frame();
  ImGui::GetIO().KeysDown[0x0D] = false;
  frame();
  EXPECT_TRUE(std::filesystem::exists(dir / "buildings" / "house.bld"));
  EXPECT_STREQ(mode.message.ptr(), "Saved to house.bld");
  EXPECT_STREQ(mode.fileName.ptr(), "house.bld");
  step();
  EXPECT_FALSE(mode.popupOpen);

  mode.scheme->reset(0, 0, 0, 0);
  tap(B_load);
  ASSERT_TRUE(mode.popupOpen);
  ASSERT_NE(mode.fileList, nullptr);
  ASSERT_STREQ(mode.fileList[0], "house.bld");
  ASSERT_EQ(mode.fileList[1], nullptr);
}

TEST_F(BuildingEditorWindows, TileSelectorShowsWhileHeldInColumnsOfTwenty) {
  using namespace HeightmapRenderer;
  building_tiles.clear();
  for (int i = 0; i < 45; i++) building_tiles.push().name = std::to_string(i).c_str();
  ImGui::GetIO().KeysDown[button_keys[B_sel_tile]] = true;
  frame();
  frame();
  EXPECT_TRUE(mode.selectorOpen);
  ImGuiWindowProbe w = probe_imgui_window("BETileSelector");
  ASSERT_TRUE(w.found);
  EXPECT_TRUE(w.active);
  const ImGuiStyle& style = ImGui::GetStyle();
  float buttonHeight = ImGui::GetFrameHeight();
  EXPECT_FLOAT_EQ(w.contentWidth, 3 * 150 + 2 * style.ItemSpacing.x) << "three columns";
  EXPECT_FLOAT_EQ(w.contentHeight, 20 * buttonHeight + 19 * style.ItemSpacing.y) << "twenty rows";
  ImGui::GetIO().KeysDown[button_keys[B_sel_tile]] = false;
  frame();
  EXPECT_FALSE(mode.selectorOpen);
  EXPECT_FALSE(probe_imgui_window("BETileSelector").active) << "gone once the key is let go";
  building_tiles.clear();
}

TEST_F(BuildingEditorWindows, ClicksPaintUnderTheCursorWithTheirMirrorImages) {
  lookDownAtCell10_20();
  mode.scheme->reset(0, 0, 0, 0);
  mode.curTile = 2, mode.curOrient = 0;
  mode.mirrorX = mode.mirrorZ = false;
  moveMouse(512, 384);
  ImGui::GetIO().KeysDown[button_keys[B_x_mirror]] = true;
  tap(B_lspell);  // with the mirror key held: the axis goes through the cell's centre
  ImGui::GetIO().KeysDown[button_keys[B_x_mirror]] = false;
  frame();
  EXPECT_TRUE(mode.mirrorX);
  EXPECT_EQ(mode.mirrorAxisX, 21);
  EXPECT_EQ(mode.scheme->getCell(10, 20).tile, 0u);
  moveMouse(512 - 192, 384);  // a quarter of the width left of the middle: cell (2, 20)
  tap(B_lspell);
  EXPECT_EQ(mode.scheme->getCell(2, 20).tile, 3u);
  EXPECT_EQ(mode.scheme->getCell(18, 20).tile, 3u) << "the mirror image";
  EXPECT_EQ(mode.scheme->getCell(18, 20).orientation, 4u);
  EXPECT_EQ(mode.scheme->getCell(10, 20).tile, 0u);
  mode.mirrorX = false;
}

TEST_F(BuildingEditorWindows, AMessageStaysForItsTimeThenFades) {
  mode.setMessage("Saved to house.bld", 1.0f);
  for (int i = 0; i < 19; i++) step();
  EXPECT_EQ(building_editor_message_alpha(mode.messageTime), 1.0f) << "full for a second";
  for (int i = 0; i < 6; i++) step();
  float fading = building_editor_message_alpha(mode.messageTime);
  EXPECT_GT(fading, 0.0f);
  EXPECT_LT(fading, 1.0f);
  for (int i = 0; i < 6; i++) step();
  EXPECT_LE(mode.messageTime, -0.5f) << "gone within half a second more";
  EXPECT_EQ(building_editor_message_alpha(mode.messageTime), 0.0f);
}

TEST_F(BuildingEditorWindows, NothingIsHoveredOverAWindow) {
  // Looking straight down from 20 units over (10.5, 20.5).
  freeCamPos = freeCamPosPrev = make_vec4(10.5f, 20, 20.5f, 1);
  freeCamVA = -3.14159265f / 2;
  freeCamHA = 0;
  struct Case {
    float x, y;
    bool hovered;
  };
  const Case cases[] = {{512, 500, true}, {512, 30, false}, {300, 400, true}};
  for (const Case& c : cases) {
    moveMouse(c.x, c.y);
    frame();
    frame();
    EXPECT_EQ(mode.hoverValid, c.hovered) << c.x << "," << c.y;
  }
  moveMouse(512, 384);
  frame();
  ASSERT_TRUE(mode.hoverValid);
  EXPECT_EQ(mode.hoverX, 10);
  EXPECT_EQ(mode.hoverZ, 20);
}

// Cells (10, 20) wall with brick on top and (11, 20) roof turned "R1", drawn
// with clicks under the mouse and saved through the popup: the bytes of the
// file format; loaded and saved again, the same bytes.
TEST_F(BuildingEditorWindows, SchemeDrawnByClicksSavesAsTheFileFormat) {
  set_building_tables({"flat", "wall", "roof"}, {"floor", "brick"});
  lookDownAtCell10_20();
  mode.scheme->reset(0, 0, 0, 0);
  mode.fileName = String();  // the save popup starts from an empty name
  mode.mirrorX = mode.mirrorZ = false;
  mode.curTile = 1, mode.curTopTex = 1, mode.curSideTex = 0, mode.curOrient = 0;
  moveMouse(512, 384);
  tap(B_lspell);
  mode.curTile = 2, mode.curTopTex = 0, mode.curOrient = 5;
  moveMouse(512 + 24, 384);
  tap(B_lspell);
  moveMouse(512 + 96, 384);  // an empty cell erased: the scheme grows, and saving trims it
  tap(B_rspell);
  saveAs("drawn");
  EXPECT_STREQ(mode.message.ptr(), "Saved to drawn.bld");

  SchemeBytes expected;
  put32(expected, BUILDING_SCHEME_VERSION);
  put32(expected, 10), put32(expected, 20), put32(expected, 2), put32(expected, 1);
  put32(expected, 6);
  for (int i = 0; i < 6; i++) put_float(expected, 0.0f);
  put32(expected, 2);
  put32(expected, 2u << 3 | 1u << 10);
  put32(expected, 3u << 3 | 5u);
  put_names(expected, {"flat", "wall", "roof"});
  put_names(expected, {"floor", "brick"});
  EXPECT_EQ(read("drawn.bld"), expected);

  mode.loadScheme("drawn.bld");
  std::filesystem::remove(dir / "buildings" / "drawn.bld");
  saveAs("");  // the popup offers the loaded file's name
  EXPECT_EQ(read("drawn.bld"), expected);
  HeightmapRenderer::building_tiles.clear();
  HeightmapRenderer::building_textures.clear();
}

}  // namespace
