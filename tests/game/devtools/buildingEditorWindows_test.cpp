// The editor's windows on the headless device, one ImGui frame at a time,
// with keys, text and the mouse posted as window events; the scene's step
// driver advances the editor's clock. The file popups list and write
// "buildings" in the scratch folder, which is the program and write folder.
#include <gtest/gtest.h>
#include <imgui.h>
#include <physfs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../buildings/schemeTables.h"
#include "buildingEditorFixture.h"
#include "buildingEditorModeFixture.h"
#include "buildingTables.h"
#include "freeCamera.h"
#include "guiScreen.h"
#include "iconGlyph.h"
#include "imguiWindowProbe.h"
#include "imguiWindows.h"
#include "input.h"
#include "keyBindings.h"
#include "memberDevice.h"
#include "postedImguiFrames.h"
#include "posted_input.h"
#include "schemeFileBytes.h"

namespace {

// A screen of the game's own GUI over the editor: it takes whatever is
// queued, as the game menu does in its steps and its frames.
struct TakingScreen : BaseGuiScreen {
  void elementDestroyed(BaseGuiElement*) override {}
};

class BuildingEditorWindows : public BuildingEditorModeTest, protected PostedImguiFrames {
 protected:
  MemberDevice device;
  std::filesystem::path dir;
  BaseGuiScreen* menu = nullptr;  // shown instead of the editor's windows

  void SetUp() override {
    BuildingEditorModeTest::SetUp();
    device.SetUp();
    ASSERT_FALSE(HasFatalFailure());
    sw = 1024, sh = 768;
    startImgui(device.window);
    ASSERT_FALSE(HasFatalFailure());
    dir = scratch_dir();
    std::filesystem::remove_all(dir / "buildings");
    std::filesystem::create_directories(dir / "buildings");
    ASSERT_TRUE(PHYSFS_setWriteDir(dir.c_str()));
    set_game_mode(building_editor_mode);
    mode.popupOpen = mode.cameraMode = false;
    moveMouse(ImVec2(512, 500));
    frame();
  }
  void TearDown() override {
    set_game_mode(nullptr);
    stopImgui();
    PHYSFS_setWriteDir(nullptr);
    device.TearDown();
    BuildingEditorModeTest::TearDown();
  }
  void drawFrame() override {
    if (menu)
      menu->processInput();
    else
      mode.beforeRender();
  }
  void tap(int button) { tapKey(button_keys[button]); }
  // Through the save popup: its key, the name typed, Enter; the popup's folder released in the next step.
  void saveAs(const char* name) {
    tap(B_save);
    frame();  // the name field takes the keyboard
    type(name);
    press(int(DevKey::Enter));
    step();
  }
  SchemeBytes read(const char* name) {
    std::ifstream f(dir / "buildings" / name, std::ios::binary);
    return SchemeBytes(std::istreambuf_iterator<char>(f), {});
  }
  // Two frames on: the bar takes its rows' height from the frame before.
  void resizeTo(int w, int h) {
    sw = w, sh = h;
    resize_window(device.window, sw, sh);
    ASSERT_TRUE(resize_d3d(sw, sh, false, true));
    frame();
    frame();
  }
  // The smallest window the program opens (`-360`).
  void shrinkTo640x360() { resizeTo(640, 360); }
  // Where the mouse finds an item of the bar, swept in rows 12 apart and steps
  // of 16, less than half the narrowest combo; (-1, -1) where it finds none.
  // ImGui names the item hovered a frame before where none is now: the sweep
  // starts from two frames over none.
  ImVec2 findBarItem(const char* label) {
    const unsigned id = imgui_item_id("BETopBar", label);
    const float barHeight = find_imgui_window("BETopBar").size.y;
    moveMouse(ImVec2(2, 2));
    frame();
    frame();
    for (float y = 6; y < barHeight; y += 12)
      for (float x = 6; x < float(sw); x += 16) {
        moveMouse(ImVec2(x, y));
        frame();
        if (hovered_imgui_item() == id) return ImVec2(x, y);
      }
    return ImVec2(-1, -1);
  }
  int tiles() const {
    int n = 0;
    for (BuildingCell c : mode.scheme->cells) n += c.tile != 0;
    return n;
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

TEST_F(BuildingEditorWindows, ToolButtonsTakeClicks) {
  // The four tool buttons are 50 wide, side by side from the bar's padding.
  const ImGuiStyle& s = ImGui::GetStyle();
  const int tools[] = {EditTiles, EditHeight, Select, Paste};
  for (int i = 3; i >= 0; i--) {
    click(ImVec2(s.WindowPadding.x + float(i) * (50 + s.ItemSpacing.x) + 25, s.WindowPadding.y + 25));
    EXPECT_EQ(mode.tool, tools[i]) << i;
  }
}

// Swept along the combos' row, the mouse finds each of the bar's last items
// in one stretch of its own, all on screen, the help button over its whole place.
TEST_F(BuildingEditorWindows, TopBarItemsDoNotOverlapAtTheNarrowestWidth) {
  const float y = ImGui::GetStyle().WindowPadding.y + ImGui::GetFrameHeight() / 2;
  std::vector<std::pair<unsigned, int>> runs;  // item, first x of its stretch
  for (int x = 1; x < sw; x += 3) {
    moveMouse(ImVec2(float(x), y));
    frame();
    unsigned id = hovered_imgui_item();
    if (id && (runs.empty() || runs.back().first != id)) runs.push_back({id, x});
  }
  const float helpX = float(sw) - 34;
  const IconGlyph help(0xF059);
  const struct {
    const char* label;
    bool last;
  } items[] = {{"##Tile", false}, {"##TopTex", false}, {"##SideTex", false}, {help.text, true}};
  for (const auto& item : items) {
    SCOPED_TRACE(item.label);
    unsigned id = imgui_item_id("BETopBar", item.label);
    int stretches = 0, first = 0;
    for (const auto& r : runs) stretches += r.first == id, first = r.first == id ? r.second : first;
    ASSERT_EQ(stretches, 1) << "from x = " << first;
    if (item.last) {
      EXPECT_EQ(runs.back().first, id) << "the help button comes last";
      EXPECT_LT(float(first), helpX + 3) << "nothing covers the help button's left edge";
    } else {
      EXPECT_LT(float(first), helpX);
    }
  }
}

// At 640 x 360 the mouse finds every control of the bar somewhere on the
// screen, swept in steps of half the narrowest: the groups past the first row
// go to rows of their own, the bar grows to hold them, and none lies under the
// help button or past the window's edge.
TEST_F(BuildingEditorWindows, AtTheSmallestWindowEveryControlOfTheBarCanBeReached) {
  shrinkTo640x360();
  ASSERT_FALSE(HasFatalFailure());
  const float barHeight = find_imgui_window("BETopBar").size.y;
  std::set<unsigned> hovered;
  for (int y = 6; y < int(barHeight); y += 12)
    for (int x = 6; x < sw; x += 12) {
      moveMouse(ImVec2(float(x), float(y)));
      frame();
      hovered.insert(hovered_imgui_item());
    }
  std::vector<std::string> labels = {"X", "Z", "##Tile", "##TopTex", "##SideTex"};
  for (unsigned cp : {0xF044u, 0xF07Du, 0xF096u, 0xF24Du, 0xF0E2u, 0xF01Eu, 0xF0FEu, 0xF0B2u, 0xF042u, 0xF0C4u, 0xF019u,
                      0xF093u, 0xF016u, 0xF185u, 0xF059u})
    labels.push_back(IconGlyph(cp).text);
  for (size_t i = 0; i < labels.size(); i++)
    EXPECT_TRUE(hovered.count(imgui_item_id("BETopBar", labels[i].c_str()))) << "control " << i;
}

// At 640 x 360 the load popup's list of thirty schemes ends inside the popup
// and the window: twenty lines ran past the bottom of both, out of reach.
TEST_F(BuildingEditorWindows, AtTheSmallestWindowTheLoadListEndsInsideIt) {
  for (int i = 0; i < 30; i++) std::ofstream(dir / "buildings" / ("s" + std::to_string(i) + ".bld"));
  shrinkTo640x360();
  ASSERT_FALSE(HasFatalFailure());
  tap(B_load);
  frame();
  frame();
  WindowPlace popup = find_open_popup(), list = find_open_popup_child();
  ASSERT_TRUE(popup.found && list.found);
  EXPECT_GE(popup.pos.y, 0.0f);
  EXPECT_LE(popup.pos.y + popup.size.y, float(sh));
  EXPECT_LE(list.pos.y + list.size.y + ImGui::GetStyle().WindowPadding.y, popup.pos.y + popup.size.y)
      << "the list's end cut off by the popup's";
  press(int(DevKey::Escape));
  step();
}

// The bar's second line over a hovered wall cell (10, 20), beside the tools:
// "%d selected" and the read-out start at their screen columns, and the file
// name ends 12 pixels short of the right edge. Glyphs sit up to 3 pixels inside
// their item. The line ends inside the bar's 65 pixels: laid out below the
// tools it lay past the bar's edge, cut off, never seen.
TEST_F(BuildingEditorWindows, SecondLineTextStandsAtItsScreenColumns) {
  set_building_tables({"flat", "wall", "roof"}, {"floor", "brick"});
  lookDownAtCell10_20();
  mode.scheme->reset(0, 0, 0, 0);
  mode.mirrorX = mode.mirrorZ = false;
  mode.tool = EditTiles;
  mode.curTile = 1, mode.curTopTex = 1, mode.curSideTex = 0, mode.curOrient = 0;
  mode.fileName = "house.bld";
  moveMouse(ImVec2(512, 384));
  frame();
  tap(B_lspell);
  frame();
  ASSERT_TRUE(mode.hoverValid);
  ASSERT_EQ(mode.scheme->getCell(10, 20).tile, 2u);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float line2 = style.WindowPadding.y + ImGui::GetFrameHeight() + style.ItemSpacing.y / 2;
  EXPECT_LE(imgui_text_bottom("BETopBar", line2), 65.0f - 1);
  std::vector<TextStretch> text = imgui_text_stretches("BETopBar", line2, 10);
  const float toolsEnd = style.WindowPadding.x + 4 * 50 + 3 * style.ItemSpacing.x;
  std::erase_if(text, [&](const TextStretch& t) { return t.right < toolsEnd; });  // the tools' icons
  const float starts[] = {260, 380, 430, 480, 520, 670, 820};  // selected, x, z, orientation, tile, top, side
  ASSERT_EQ(text.size(), std::size(starts) + 1) << "seven items and the file name";
  for (size_t k = 0; k < std::size(starts); k++) {
    EXPECT_GE(text[k].left, starts[k]) << k;
    EXPECT_LT(text[k].left, starts[k] + 3) << k;
  }
  EXPECT_LE(text.back().right, float(sw) - 12);
  EXPECT_GT(text.back().right, float(sw) - 15);
  mode.fileName = String();
  HeightmapRenderer::building_tiles.clear();
  HeightmapRenderer::building_textures.clear();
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

// Escape closes the popup or drop-down open and leaves the editor on, whether a
// step or a frame sees the key first: with a drop-down open it opened the game
// menu, and the drop-down stayed open behind it.
TEST_F(BuildingEditorWindows, EscapeClosesOnlyThePopup) {
  const struct {
    const char* opened;  // a file popup's key, or a drop-down clicked
    int key;
    bool stepFirst;
  } cases[] = {{"save", B_save, false},  {"load", B_load, true},    {"##Tile", -1, true},
               {"##TopTex", -1, false}, {"##SideTex", -1, true}, {"##Tile", -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.opened) + (c.stepFirst ? ", a step first" : ", a frame first"));
    if (c.key >= 0) {
      tap(c.key);
    } else {
      ImVec2 at = findBarItem(c.opened);
      ASSERT_GE(at.x, 0.0f);
      click(at);
    }
    ASSERT_TRUE(find_open_popup().found);
    post_key(DevKey::Escape, true);
    if (c.stepFirst) {
      pump_window_events();
      step();
    }
    frame();
    post_key(DevKey::Escape, false);
    frame();
    step();
    ASSERT_EQ(cur_game_mode, building_editor_mode) << "the game menu did not open";
    EXPECT_FALSE(find_open_popup().found);
    EXPECT_FALSE(mode.popupOpen);
    EXPECT_EQ(mode.fileList, nullptr);
    tap(B_ht_tool);
    EXPECT_EQ(mode.tool, EditHeight) << "keys reach the editor again";
    mode.tool = EditTiles;
  }
}

TEST_F(BuildingEditorWindows, SavePopupNamesTheFileAndLoadPopupListsIt) {
  struct Case {
    const char *typed, *file;
  } cases[] = {{"house", "house.bld"}, {"house.bld", "house.bld"}, {"house.BLD", "house.BLD.bld"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::remove_all(dir / "buildings");
    drawBlock();
    mode.fileName = String();
    saveAs(c.typed);
    EXPECT_TRUE(std::filesystem::exists(dir / "buildings" / c.file));
    EXPECT_EQ(std::string(mode.message.ptr()), std::string("Saved to ") + c.file);
    EXPECT_STREQ(mode.fileName.ptr(), c.file);
    EXPECT_FALSE(mode.popupOpen);
    tap(B_load);
    ASSERT_NE(mode.fileList, nullptr);
    EXPECT_STREQ(mode.fileList[0], c.file);
    EXPECT_EQ(mode.fileList[1], nullptr) << "one file, no second extension";
    press(int(DevKey::Escape));
    step();
  }
}

// The name field opens holding the last file's name, all of it selected: a
// name typed replaces it rather than adding to it.
TEST_F(BuildingEditorWindows, ANameTypedInTheSaveBoxReplacesTheLastOne) {
  drawBlock();
  mode.fileName = String();
  saveAs("moda");
  saveAs("modb");
  std::vector<std::string> files;
  for (const auto& f : std::filesystem::directory_iterator(dir / "buildings")) files.push_back(f.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"moda.bld", "modb.bld"}));
  EXPECT_STREQ(mode.fileName.ptr(), "modb.bld");
}

// "roof" is gone when the file comes back: it loads with a warning shown for
// a second, and the history starts empty.
TEST_F(BuildingEditorWindows, LoadPopupWarnsOfAMissingTileAndEmptiesTheHistory) {
  set_building_tables({"flat", "wall", "roof"}, {"floor", "brick"});
  mode.scheme->reset(0, 0, 0, 0);
  mode.scheme->setCell(3, 3, BuildingCell(3u << 3));
  mode.saveScheme("old");
  set_building_tables({"flat", "wall"}, {"floor", "brick"});
  mode.pushUndo(ActionNoMerge);
  ASSERT_FALSE(mode.undoStack.empty());
  tap(B_load);
  frame();  // the popup is sized to its list
  WindowPlace popup = find_open_popup();
  ASSERT_TRUE(popup.found);
  const ImGuiStyle& s = ImGui::GetStyle();
  float firstEntry = popup.pos.y + s.WindowPadding.y + ImGui::GetTextLineHeightWithSpacing() + s.FramePadding.y +
                     ImGui::GetFontSize() / 2;
  click(ImVec2(popup.pos.x + s.WindowPadding.x + 20, firstEntry));
  EXPECT_STREQ(mode.message.ptr(), "Loaded old.bld\nsome tiles/textures are not available");
  EXPECT_EQ(mode.messageTime, 1.0f);
  EXPECT_TRUE(mode.undoStack.empty());
  EXPECT_EQ(mode.curUndo, 0);
  HeightmapRenderer::building_tiles.clear();
  HeightmapRenderer::building_textures.clear();
}

TEST_F(BuildingEditorWindows, TileSelectorShowsWhileHeldInColumnsOfTwenty) {
  using namespace HeightmapRenderer;
  building_tiles.clear();
  for (int i = 0; i < 45; i++) building_tiles.push().name = std::to_string(i).c_str();
  key(button_keys[B_sel_tile], true);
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
  key(button_keys[B_sel_tile], false);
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
  moveMouse(ImVec2(512, 384));
  frame();
  key(button_keys[B_x_mirror], true);
  tap(B_lspell);  // with the mirror key held: the axis goes through the cell's centre
  key(button_keys[B_x_mirror], false);
  frame();
  EXPECT_TRUE(mode.mirrorX);
  EXPECT_EQ(mode.mirrorAxisX, 21);
  EXPECT_EQ(mode.scheme->getCell(10, 20).tile, 0u);
  moveMouse(ImVec2(512 - 192, 384));  // a quarter of the width left of the middle: cell (2, 20)
  frame();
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

// A click on the bar is the bar's, a click a pixel below it the world's: at
// 1024 x 768 the bar is its 65 pixels, at 640 x 360 it holds a second row of
// groups. With a drop-down open, ImGui counts the bar as blocked, not hovered:
// the tile cursor showed over the bar's second row and a click there placed a
// tile in the world behind it.
TEST_F(BuildingEditorWindows, TheBarTakesItsClicksAndTheWorldThoseBelowIt) {
  lookDownAtCell10_20();
  mode.tool = EditTiles;
  mode.curTile = 1;
  const struct {
    int w, h;
    float x, fromBottom;  // x as a share of the width; pixels from the bar's bottom edge
    bool dropDown, world;
  } cases[] = {{1024, 768, 0.75f, -1, false, false}, {1024, 768, 0.75f, 1, false, true},
               {1024, 768, 0.75f, -1, true, false},  {640, 360, 0.75f, -1, false, false},
               {640, 360, 0.75f, 1, false, true},    {640, 360, 0.98f, -20, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + ", " + std::to_string(c.fromBottom) +
                 (c.dropDown ? " from the bar's bottom, a drop-down open" : " from the bar's bottom"));
    resizeTo(c.w, c.h);
    ASSERT_FALSE(HasFatalFailure());
    // At full width the bar is its 65 pixels, whatever ImGui made of it.
    const float barHeight = c.w == 1024 ? 65.0f : find_imgui_window("BETopBar").size.y;
    EXPECT_EQ(find_imgui_window("BETopBar").size.y, barHeight);
    mode.scheme->reset(0, 0, 0, 0);
    if (c.dropDown) {
      ImVec2 at = findBarItem("##Tile");
      ASSERT_GE(at.x, 0.0f);
      click(at);
      ASSERT_TRUE(find_open_popup().found);
    }
    const ImVec2 at(float(c.w) * c.x, barHeight + c.fromBottom);
    moveMouse(at);
    frame();
    frame();  // ImGui counts the item hovered a frame before as hovered still
    EXPECT_EQ(mode.hoverValid, c.world) << "the tile cursor under the mouse";
    click(at);
    EXPECT_EQ(tiles() > 0, c.world) << "a tile placed";
    EXPECT_FALSE(find_open_popup().found) << "the click closed the drop-down";
  }
}

// A click on the ground beside an open drop-down or file popup closes it and
// edits nothing, however the frames split its press, hold and release: held
// past the frame that closed the drop-down it painted a tile (held) and, with
// the paste tool, pasted at the release. The next click is the editor's.
TEST_F(BuildingEditorWindows, AClickThatClosesAPopupEditsNothing) {
  lookDownAtCell10_20();
  if (!mode.copyBuffer) mode.copyBuffer = new BuildingScheme();
  mode.copyBuffer->reset(0, 0, 1, 1);
  mode.copyBuffer->setCell(0, 0, BuildingCell(tile_word(1)));
  mode.curTile = 1;
  enum Split { OneFrame, NextFrame, HeldThreeFrames, HeldOverASecondOfSteps };
  const char* splits[] = {"press and release in one frame", "release a frame later", "held three frames",
                          "held over a second of steps"};
  const struct {
    int w, h;
    const char* opened;  // a drop-down clicked, or a file popup's key
    int key;
    Split split;
    int tool;
  } cases[] = {{1024, 768, "##Tile", -1, HeldThreeFrames, EditTiles},
               {1024, 768, "##TopTex", -1, NextFrame, Paste},
               {1024, 768, "##SideTex", -1, HeldOverASecondOfSteps, EditTiles},
               {1024, 768, "save popup", B_save, HeldThreeFrames, Paste},
               {1024, 768, "load popup", B_load, OneFrame, Paste},
               {640, 360, "##Tile", -1, OneFrame, EditTiles},
               {640, 360, "##Tile", -1, HeldOverASecondOfSteps, Paste},
               {640, 360, "##SideTex", -1, HeldThreeFrames, EditTiles}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + ", " + c.opened + ", " + splits[c.split] +
                 (c.tool == Paste ? ", paste tool" : ", tile tool"));
    if (sw != c.w) resizeTo(c.w, c.h);
    ASSERT_FALSE(HasFatalFailure());
    mode.tool = c.tool;
    mode.scheme->reset(0, 0, 0, 0);
    mode.clearUndo();
    if (c.key >= 0) {
      tap(c.key);
    } else {
      ImVec2 bar = findBarItem(c.opened);
      ASSERT_GE(bar.x, 0.0f);
      click(bar);
    }
    ASSERT_TRUE(find_open_popup().found);
    const ImVec2 at(float(c.w) * 0.2f, float(c.h) * 0.8f);
    moveMouse(at);
    frame();
    post_mouse_button(true, true, int(at.x), int(at.y));
    if (c.split == OneFrame) post_mouse_button(true, false, int(at.x), int(at.y));
    frame();
    if (c.split == HeldThreeFrames) frame(), frame();
    for (int i = 0; c.split == HeldOverASecondOfSteps && i < 25; i++) step(), frame();
    if (c.split != OneFrame) post_mouse_button(true, false, int(at.x), int(at.y));
    for (int i = 0; i < 3; i++) frame();
    step();
    EXPECT_FALSE(find_open_popup().found) << "the click closed it";
    EXPECT_EQ(tiles(), 0) << "a tile placed";
    EXPECT_TRUE(mode.undoStack.empty());
    click(at);
    EXPECT_GT(tiles(), 0) << "the next click";
  }
  resizeTo(1024, 768);
}

// The tile drop-down open, the bar still draws the two texture drop-downs and
// everything else it drew with it closed; the drop-down's list is a window of
// its own.
TEST_F(BuildingEditorWindows, WithTheTileDropDownOpenTheBarDrawsTheTextureDropDowns) {
  set_building_tables({"flat", "wall", "roof"}, {"floor", "brick", "slate"});
  mode.curTile = 1, mode.curTopTex = 1, mode.curSideTex = 2;
  const ImVec2 tile = findBarItem("##Tile");
  ASSERT_GE(tile.x, 0.0f);
  moveMouse(tile);
  frame();
  frame();
  const std::vector<TextStretch> closed = imgui_text_stretches("BETopBar", 0, 4);
  click(tile);
  ASSERT_TRUE(find_open_popup().found);
  const std::vector<TextStretch> open = imgui_text_stretches("BETopBar", 0, 4);
  ASSERT_EQ(open.size(), closed.size()) << "the same stretches of text";
  for (size_t i = 0; i < open.size(); i++) {
    EXPECT_EQ(open[i].left, closed[i].left) << i;
    EXPECT_EQ(open[i].right, closed[i].right) << i;
  }
  press(int(DevKey::Escape));
  step();
  HeightmapRenderer::building_tiles.clear();
  HeightmapRenderer::building_textures.clear();
}

TEST_F(BuildingEditorWindows, NothingIsHoveredOverAWindow) {
  lookDownAtCell10_20();
  struct Case {
    float x, y;
    bool hovered;
  };
  const Case cases[] = {{512, 500, true}, {512, 30, false}, {300, 400, true}};
  for (const Case& c : cases) {
    moveMouse(ImVec2(c.x, c.y));
    frame();
    frame();
    EXPECT_EQ(mode.hoverValid, c.hovered) << c.x << "," << c.y;
  }
  moveMouse(ImVec2(512, 384));
  frame();
  ASSERT_TRUE(mode.hoverValid);
  EXPECT_EQ(mode.hoverX, 10);
  EXPECT_EQ(mode.hoverZ, 20);
}

// The click on the game menu's Resume button, with the editor's ground behind
// it: the menu takes the click, in the step before any frame showed it or in a
// frame of its own (the release then shows in the editor's first frame), and
// the editor, current again, neither paints (held) nor pastes (released) under
// the pointer. The next click is the editor's.
TEST_F(BuildingEditorWindows, AClickTheGameMenuTookReachesNoToolBehindIt) {
  lookDownAtCell10_20();
  if (!mode.copyBuffer) mode.copyBuffer = new BuildingScheme();
  mode.copyBuffer->reset(0, 0, 1, 1);
  mode.copyBuffer->setCell(0, 0, BuildingCell(tile_word(1)));
  moveMouse(ImVec2(512, 384));
  frame();
  ASSERT_TRUE(mode.hoverValid);
  TakingScreen gameMenu;
  const struct {
    const char* where;
    int tool;
    bool inMenuFrame;
  } cases[] = {{"taken in the step", EditTiles, false},
               {"taken in the step", Paste, false},
               {"taken in the menu's frame", EditTiles, true},
               {"taken in the menu's frame", Paste, true}};
  for (const auto& c : cases) {
    mode.scheme->reset(0, 0, 0, 0);
    mode.tool = c.tool;
    post_mouse_button(true, true, 512, 384);
    post_mouse_button(true, false, 512, 384);
    if (c.inMenuFrame) {
      menu = &gameMenu;
      frame();
      menu = nullptr;
    } else {
      pump_window_events();
      gameMenu.processInput();
    }
    for (int i = 0; i < 3; i++) frame();
    EXPECT_EQ(tiles(), 0) << c.where << ", tool " << c.tool;
    tap(B_lspell);
    EXPECT_GT(tiles(), 0) << c.where << ", tool " << c.tool << ": the next click";
  }
}

// While a step writes the newest state's land, the frame picks over the land it
// shows, the last finished state's: 10 high here, where the step's block is flat.
TEST_F(BuildingEditorWindows, TheHoveredCellIsPickedOverTheShownLand) {
  lookDownAtCell10_20();
  TerrainBlock shown;
  for (int i = 0; i < HMAP_CELLS; i++) shown->hmap[i] = 10.0f;
  HeightmapData::setBlock(terrain.block.get());
  EarthseaData* kept = render_state_1->earthsea.data;
  render_state_1->earthsea.data = shown.block.get();
  moveMouse(ImVec2(560, 384));  // two cells east of the middle at height 0, one at height 10
  frame();
  frame();
  render_state_1->earthsea.data = kept;
  ASSERT_TRUE(mode.hoverValid);
  EXPECT_EQ(mode.hoverX, 11);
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
  moveMouse(ImVec2(512, 384));
  frame();
  tap(B_lspell);
  mode.curTile = 2, mode.curTopTex = 0, mode.curOrient = 5;
  moveMouse(ImVec2(512 + 24, 384));
  frame();
  tap(B_lspell);
  moveMouse(ImVec2(512 + 96, 384));  // an empty cell erased: the scheme grows, and saving trims it
  frame();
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
