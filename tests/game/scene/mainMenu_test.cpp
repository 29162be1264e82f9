#include "mainMenu.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <string>
#include <vector>

#include "freeCamera.h"
#include "moduleState.h"
#include "gen/gameobjFuncTable.h"
#include "input.h"
#include "keyBindings.h"
#include "loadingScreen.h"
#include "misc/qy_messages.h"
#include "misc/qy_random.h"
#include "sceneDoubles.h"
#include "sceneFixture.h"
#include "sceneInit.h"
#include "showoffCamera.h"
#include "terrainBlock.h"
#include "window.h"
#include "appSettings.h"

namespace {

std::vector<std::string>& module_log() { return scene_doubles.log; }

void bind_menu_doubles() {
  gameobj_func_table.close_game_menu = [] { module_log().push_back("close game menu"); };
  gameobj_func_table.open_main_menu = [] { module_log().push_back("open main menu"); };
}

class MainMenu : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    bind_menu_doubles();
    scene_doubles.generationTasks = true;
  }
  // Steps (a millisecond apart, so the workers get on) until the chain is done; false after 5 s.
  bool stepUntilMenu() {
    for (int i = 0; i < 5000 && (cur_game_mode != main_menu_mode || show_loading_screen); i++) {
      step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cur_game_mode == main_menu_mode && !show_loading_screen;
  }
  TerrainBlock terrain;
};

TEST_F(MainMenu, TheChainOpensTheMenuWorldOnceEvenWhenCalledTwiceBeforeTheNextStep) {
  startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
  go_to_main_menu();
  go_to_main_menu();
  EXPECT_TRUE(module_log().empty());  // nothing before the next step
  ASSERT_TRUE(stepUntilMenu());
  EXPECT_FALSE(show_loading_screen);
  const std::vector<std::string> once = {"close game menu", "release universe", "init mainMenu", "generate main_menu",
                                         "open main menu"};
  EXPECT_EQ(module_log(), once);
  for (int i = 0; i < 5; i++) step();
  EXPECT_EQ(module_log(), once);
  // Once the menu stands, a new call builds the menu world again.
  go_to_main_menu();
  step();
  ASSERT_TRUE(stepUntilMenu());
  // The chain closed the menu for the generation; it opens again over the new
  // world though the menu's mode stayed current (a failed load from the menu).
  EXPECT_EQ(module_log().size(), once.size() * 2);
  EXPECT_EQ(module_log().back(), "open main menu");
  EXPECT_EQ(cur_game_mode, main_menu_mode);
}

// The command line's start: an empty slot, one whose load fails (a damaged
// save, whose load says why), a name that is no mode, or an argument the
// program cannot use opens the main menu with no slot chosen and the reason on
// the bar, naming the slots or modes there are where the argument takes one,
// so the game goes on from the menu. Nothing else is started. A slot holds a
// game when it holds its info, with a universe (explore) or without (sandbox).
TEST_F(MainMenu, AStartThatCannotBeMadeOpensTheMenuWithTheReason) {
  const std::string options =
      "; the arguments are: -aa -noaa -vs -novs -fullscr -win -devmode -profile -720 -360 -1024 -gfx-high -gfx-low "
      "-start MODE -slot N";
  const std::vector<std::string> explore = {"info", "uni"};
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> slotFiles;
    std::vector<std::string> before;  // what the start itself does before the menu chain
    std::string bar;
  } cases[] = {{{"-slot", "2"}, {}, {}, "No saved game in slot 2; slots"},
               {{"-slot", "2"}, explore, {"load 2"}, ""},
               {{"-slot", "2"}, {"info", "world"}, {"load 2"}, ""},
               {{"-start", "sandbx", "-slot", "2"}, explore, {}, "no mode sandbx"},
               {{}, explore, {}, ""},
               {{"-slot", "abc"}, explore, {}, "-slot takes a slot number, not \"abc\"; slots"},
               {{"-slot", "-1"}, explore, {}, "-slot takes a slot number, not \"-1\"; slots"},
               {{"-slot"}, explore, {}, "-slot takes a slot number; slots"},
               {{"-start"}, explore, {}, "-start takes the name of a gameplay mode; modes"},
               {{"-start", "arena", "-slot", "2", "-x"}, explore, {}, "Unknown argument \"-x\"" + options},
               {{"-slot", "2", "--help"}, explore, {}, "Unknown argument \"--help\"" + options}};
  for (const Case& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(" [") + a + "]";
    for (const std::string& f : c.slotFiles) line += " " + f;
    SCOPED_TRACE(line);
    startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
    module_log().clear();
    set_error_message(nullptr);
    scene_doubles.slotFiles = c.slotFiles;
    scene_doubles.unknownMode = "sandbx";
    start_mode_name = "";
    start_game_slot = -1;
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "quelmar");
    apply_command_line(int(argv.size()), const_cast<char**>(argv.data()));
    choose_start();
    EXPECT_EQ(start_game_slot, -1);
    EXPECT_EQ(module_log(), c.before);
    ASSERT_TRUE(stepUntilMenu());
    EXPECT_EQ(module_log().back(), "open main menu");
    EXPECT_EQ(error_message_text.num ? error_message_text.data : "", c.bar);
    set_game_mode(nullptr);
    clearWorld();
  }
  scene_doubles.slotFiles.clear();
  scene_doubles.unknownMode.clear();
  start_mode_name = "";
  apply_command_line(1, const_cast<char**>(std::vector<const char*>{"quelmar"}.data()));
}

TEST_F(MainMenu, TheMenuOpensFiveUnitsAboveTheHighestSurfaceAroundTheOrigin) {
  for (int i = 0; i < HMAP_SIZE * HMAP_SIZE; i++) HeightmapData::hmap[i] = 1;
  HeightmapData::hmap[(3 << 9) | 4] = 2;  // inside the square of half-size 5
  HeightmapData::water_cell((508 << 9) | 2).setDepth(3 * 8192);  // across the edge, water counts
  HeightmapData::hmap[(20 << 9) | 0] = 50;  // outside
  set_game_mode(main_menu_mode);
  EXPECT_FLOAT_EQ(lane_of(freeCamPos, 1), 9);
  EXPECT_EQ(lane_of(freeCamPos, 0), 0);
  EXPECT_EQ(lane_of(freeCamPos, 2), 0);
  set_game_mode(nullptr);
}

TEST_F(MainMenu, EscapeInTheMenuDoesNothing) {
  startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
  set_game_mode(main_menu_mode);
  key_table[VK_ESCAPE] = 1;
  step();
  EXPECT_EQ(cur_game_mode, main_menu_mode);
}

using Showoff = MainMenu;

TEST_F(Showoff, AMovementOrSpellButtonStartsPlayWithThePlayerAtTheCamera) {
  for (int b : {B_forward, B_lspell, B_rspell, B_up}) {
    startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
    set_game_mode(showoff_mode);
    set_camera_pos(make_vec4(40, 12, 60, 1));
    key_table[button_keys[b]] = 1;
    step();
    key_table[button_keys[b]] = 0;
    EXPECT_EQ(cur_game_mode, play_mode) << button_info[b].uiName;
    __m128 pos = player().getTransform()->pos;
    EXPECT_EQ(lane_of(pos, 0), 40);
    EXPECT_EQ(lane_of(pos, 1), 12);
    EXPECT_EQ(lane_of(pos, 2), 60);
    set_game_mode(nullptr);
    clearWorld();
  }
}

TEST_F(Showoff, ResetContinuesTheViewAndDrawsOnePhaseFromTheRenderersGenerator) {
  freeCamHA = 0.7f, freeCamVA = -0.2f, freeCamBank = 0.3f;
  showoff_ha_rate = showoff_va_rate = 1;
  game_rnd_seed = 55;
  render_rnd_seed = 12345;
  reset_showoff_camera();
  EXPECT_EQ(render_rnd_seed.load(), RndGen::step(12345));
  EXPECT_EQ(game_rnd_seed.load(), 55u);
  EXPECT_EQ(showoff_ha, 0.7f);
  EXPECT_EQ(showoff_ha_prev, 0.7f);
  EXPECT_EQ(showoff_va, -0.2f);
  EXPECT_EQ(freeCamBank, 0);
  EXPECT_EQ(showoff_ha_rate, 0);
  EXPECT_EQ(showoff_va_rate, 0);
  EXPECT_GE(showoff_phase, 0);
  EXPECT_LT(showoff_phase, 1000);
}

struct Drift {
  float height;  // of the camera over flat land at 0, looking level
  float minPitch, maxPitch;  // the pitch over 40 steps stays within
};

TEST_F(Showoff, OverFlatLandThePitchHoldsBetweenFiveAndFifteenUnitsUpAndTurnsTowardsItOtherwise) {
  const Drift cases[] = {
      {10, 0, 0},        // the point ahead is 10 up: no pitch at all
      {5.5f, 0, 0},      // 5.5 up
      {14.5f, 0, 0},     // 14.5 up
      {2, 0.001f, 1},    // too low: climbs
      {30, -1, -0.001f}, // too high: dives
  };
  for (const Drift& c : cases) {
    freeCamHA = freeCamVA = 0;
    set_camera_pos(make_vec4(100, c.height, 100, 1));
    reset_showoff_camera();
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 40; i++) {
      update_showoff_camera(0.05f);
      lo = std::min(lo, showoff_va), hi = std::max(hi, showoff_va);
      EXPECT_LE(std::fabs(showoff_va_rate), 0.025f);
      EXPECT_LE(std::fabs(showoff_ha_rate), 0.025f);
      EXPECT_EQ(freeCamBank, -10 * showoff_ha_rate);
    }
    EXPECT_GE(lo, c.minPitch) << c.height;
    EXPECT_LE(hi, c.maxPitch) << c.height;
    if (c.minPitch == 0 && c.maxPitch == 0) { EXPECT_EQ(lane_of(freeCamPos, 1), c.height); }
  }
}

TEST_F(Showoff, TheCameraKeepsHalfAUnitAboveLandAndWater) {
  struct Ground {
    float land, water;
  };
  const Ground grounds[] = {{0, 0}, {3, 0}, {-2, 4}};
  for (const Ground& g : grounds) {
    for (int i = 0; i < HMAP_SIZE * HMAP_SIZE; i++) {
      HeightmapData::hmap[i] = g.land;
      HeightmapData::water_cell(i).setDepth(int64_t(g.water * 8192));
    }
    freeCamHA = 0.3f, freeCamVA = -1.2f;  // diving
    set_camera_pos(make_vec4(7, g.land + g.water + 0.2f, 9, 1));
    reset_showoff_camera();
    for (int i = 0; i < 60; i++) {
      update_showoff_camera(0.05f);
      ASSERT_GE(lane_of(freeCamPos, 1), g.land + g.water + 0.5f - 1e-4f) << i;
    }
  }
}

TEST_F(Showoff, PositionsWrapOntoTheWorldSoImagesOfOneStartDriftAlike) {
  auto drift_from = [](float x, float z) {
    freeCamHA = 2.1f, freeCamVA = 0;
    set_camera_pos(make_vec4(x, 10, z, 1));
    render_rnd_seed = 99;
    reset_showoff_camera();
    for (int i = 0; i < 100; i++) update_showoff_camera(0.05f);
    return freeCamPos;
  };
  __m128 a = drift_from(30, 500);
  __m128 b = drift_from(30 + 1024, 500 - 512);
  for (int lane : {0, 2}) {
    EXPECT_GE(lane_of(a, lane), 0);
    EXPECT_LT(lane_of(a, lane), 512);
    EXPECT_NEAR(lane_of(a, lane), lane_of(b, lane), 2e-3f);
  }
  EXPECT_NE(showoff_ha, 2.1f);  // the heading drifted
}

TEST_F(Showoff, FramesInterpolateTheAnglesBetweenTheLastTwoSteps) {
  showoff_ha_prev = 1, showoff_ha = 2, showoff_va_prev = -0.5f, showoff_va = 0.5f;
  const float cases[][3] = {{0, 1, -0.5f}, {0.025f, 1.5f, 0}, {0.05f, 2, 0.5f}};
  for (const auto& c : cases) {
    render_showoff_camera(c[0]);
    EXPECT_FLOAT_EQ(freeCamHA, c[1]);
    EXPECT_FLOAT_EQ(freeCamVA, c[2]);
  }
}

}  // namespace
