/*
 * Presses keys by writing key_table and checks which global switches, game modes and world changes
 * follow. Most tests go through press(), which calls handle_dev_keys directly; the one without
 * developer keys calls handle_game_keys, and the Steam overlay test calls its callback. The mode
 * in cur_game_mode decides whether some keys need Ctrl, so the tests set it before each press.
 * Work a key only queues is run by the test itself before it looks at the result.
 */
#include "gameKeys.h"

#include <cstring>

#include "appSettings.h"
#include "devTools.h"
#include "gameModes.h"
#include "moduleScreens.h"
#include "moduleState.h"
#include "guiQueue.h"
#include "guiScreen.h"
#include "input.h"
#include "keyBindings.h"
#include "loadingScreen.h"
#include "misc/qy_messages.h"
#include "sceneDoubles.h"
#include "sceneFixture.h"
#include "sceneView.h"
#include "terrainBlock.h"

namespace {

const int VK_F3 = 0x72;

// Starts each test with the developer keys on, fog on and sound logging off, so that a toggle in
// either direction shows.
class GameKeys : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    use_dev_tools = true;
    use_fog = true;
    sound_event_logging = false;
  }
  void TearDown() override {
    use_dev_tools = false;
    use_imgui_devtools = false;
    // A test here leaves a made-up screen address in this global, so it is cleared before the base
    // class tears down.
    cur_game_screen = nullptr;
    SceneTest::TearDown();
  }
  // One press of vk (with Ctrl held or not) through the developer keys.
  void press(int vk, bool ctrl) {
    // Wiping the table first makes vk the only key pressed. Ctrl is kept apart as a held key and
    // released afterwards, so it cannot leak into the next press.
    memset(key_table, 0, sizeof key_table);
    key_table[vk] = 1;
    win_set_key_down(VK_CONTROL, ctrl);
    handle_dev_keys();
    win_set_key_down(VK_CONTROL, false);
  }
};

TEST_F(GameKeys, F3TogglesTheFogAloneAndTheSoundLoggingWithCtrl) {
  struct Case {
    bool ctrl, devMode;
    bool fog, logging;
  };
  // Ctrl picks which of the two switches moves, and the mode makes no difference: plain F3 turns
  // fog from true to false, Ctrl+F3 leaves fog alone and turns logging on.
  const Case cases[] = {{false, false, false, false}, {false, true, false, false}, {true, false, true, true},
                        {true, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    use_fog = true, sound_event_logging = false;
    cur_game_mode = c.devMode ? dev_mode : play_mode;
    press(VK_F3, c.ctrl);
    EXPECT_EQ(use_fog, c.fog);
    EXPECT_EQ(sound_event_logging, c.logging);
  }
  EXPECT_EQ(visual_log_lines.num > 0, true);  // "logging sound events"
  // The last case left logging on, so this press turns it off, and the lines it had shown must go
  // with it.
  press(VK_F3, true);
  EXPECT_EQ(visual_log_lines.num, 0);
}

TEST_F(GameKeys, WorldKeysNeedCtrlOutsideTheDeveloperMode) {
  struct Case {
    GameMode* mode;
    bool ctrl;
    bool regenerates;
  };
  // In play G alone does nothing and Ctrl+G regenerates; under the developer camera G alone is
  // enough.
  const Case cases[] = {{play_mode, false, false}, {play_mode, true, true}, {dev_mode, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    scene_doubles.generated.clear();
    cur_game_mode = c.mode;
    press('G', c.ctrl);
    destroy_queued_gui_elements();  // the regeneration waits for the next step
    EXPECT_EQ(scene_doubles.generated, c.regenerates ? "game" : "");
    EXPECT_EQ(show_loading_screen, c.regenerates);
    while (MultiTask::processTasks(true, 0)) {  // "after gen" hides the loading screen again
    }
    EXPECT_FALSE(show_loading_screen);
  }
}

// One unit is 8192 in depth(). The play mode pass runs first and must add nothing; the developer
// pass then adds 8192. A second, distant cell is compared with cell 77 to show that the water is
// not added locally.
TEST_F(GameKeys, HAddsOneUnitOfWaterEverywhere) {
  TerrainBlock terrain;
  for (bool devMode : {false, true}) {
    SCOPED_TRACE(devMode);
    cur_game_mode = devMode ? dev_mode : play_mode;
    int before = terrain->water[77].depth();
    press('H', false);  // without Ctrl only in the developer mode
    EXPECT_EQ(terrain->water[77].depth(), before + (devMode ? 8192 : 0));
    EXPECT_EQ(terrain->water[511 * 512].depth(), terrain->water[77].depth());
  }
}

TEST_F(GameKeys, TheDeveloperCameraKeySwitchesOnlyWithoutAModuleScreen) {
  // No screen exists at these addresses. They serve only to be compared with cur_game_screen and
  // main_menu_screen, so key handling that read through them would crash here.
  BaseGuiScreen* menuScreen = reinterpret_cast<BaseGuiScreen*>(0x1000);
  BaseGuiScreen* otherScreen = reinterpret_cast<BaseGuiScreen*>(0x2000);
  main_menu_screen = menuScreen;
  struct Case {
    BaseGuiScreen* screen;
    GameMode* from;
    GameMode* to;
  };
  // With no screen the key switches both ways. The main menu's screen does not block it, but a
  // different module screen leaves the mode as it was.
  const Case cases[] = {{nullptr, play_mode, dev_mode}, {nullptr, dev_mode, play_mode},
                        {menuScreen, game_menu_mode, dev_mode}, {otherScreen, play_mode, play_mode}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    cur_game_screen = c.screen;
    cur_game_mode = c.from;
    press(button_keys[B_devcam], false);
    EXPECT_EQ(cur_game_mode, c.to);
  }
  // The fixture's TearDown does not reset this pointer, so the test does.
  main_menu_screen = nullptr;
}

// While the developer tools hold the keyboard (typing in the console) the
// developer keys are theirs, but F5 still closes them.
TEST_F(GameKeys, F5ClosesTheToolsAlsoWhileTheyHoldTheKeyboard) {
  use_imgui_devtools = true;
  show_fps = false;
  blockKeyboardInput(true);
  press(0x70, false);  // F1
  press(0x74, false);
  // Released before the checks, so the block does not outlast the test.
  blockKeyboardInput(false);
  EXPECT_FALSE(show_fps);
  EXPECT_FALSE(use_imgui_devtools);
}

// Presses all the developer keys in one step. The developer mode is the stricter choice, since
// there G would not even need Ctrl. Escape is then added on top and must still open the game menu.
TEST_F(GameKeys, WithoutDeveloperKeysOnlyEscapeWorks) {
  use_dev_tools = false;
  cur_game_mode = dev_mode;
  show_fps = false;
  memset(key_table, 0, sizeof key_table);
  for (int vk : {0x70, 0x71, VK_F3, 0x73, 0x74, int('G'), button_keys[B_devcam]}) key_table[vk] = 1;
  handle_game_keys(true);
  EXPECT_FALSE(show_fps);
  EXPECT_FALSE(game_paused);
  EXPECT_TRUE(use_fog);
  EXPECT_FALSE(use_wireframe);
  EXPECT_EQ(cur_game_mode, dev_mode);
  key_table[VK_ESCAPE] = 1;
  handle_game_keys(true);
  EXPECT_EQ(cur_game_mode, game_menu_mode);
}

TEST_F(GameKeys, TheSteamOverlayOpensTheGameMenuOnlyWhenItOpens) {
  struct Case {
    unsigned char opened;
    GameMode* from;
    GameMode* to;
  };
  const Case cases[] = {{0, play_mode, play_mode}, {1, play_mode, game_menu_mode}, {1, game_menu_mode, game_menu_mode}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    cur_game_mode = c.from;
    // The record is a single byte, so the callback may read nothing beyond the opened flag. Zero,
    // the overlay closing, must not change the mode.
    unsigned char record = c.opened;
    on_steam_overlay_activated(&record);
    EXPECT_EQ(cur_game_mode, c.to);
  }
}

}  // namespace
