#include "gameModes.h"

#include <cstring>
#include <string>
#include <vector>

#include "devTools.h"
#include "freeCamera.h"
#include "gameKeys.h"
#include "moduleState.h"
#include "gen/gameobjWorldState.h"
#include "gen/worldSerial.h"
#include "hmQueries.h"
#include "input.h"
#include "keyBindings.h"
#include "sceneFixture.h"
#include "terrainBlock.h"

namespace {

std::vector<std::string> mode_log;

// Logs its start and finish with the other mode's name.
struct LoggingMode : GameMode {
  const char* name;
  explicit LoggingMode(const char* n) : name(n) {}
  static const char* nameOf(GameMode* m) {
    if (!m) return "null";
    auto* l = dynamic_cast<LoggingMode*>(m);
    return l ? l->name : "other";
  }
  void start(GameMode* prev) override { mode_log.push_back(std::string(name) + ".start(" + nameOf(prev) + ")"); }
  void finish(GameMode* next) override { mode_log.push_back(std::string(name) + ".finish(" + nameOf(next) + ")"); }
  void update(float) override {}
  void beforeRender() override {}
  void render(float) override {}
  void renderUI(float) override {}
  void aux() override {}
};

using GameModes = SceneTest;

TEST_F(GameModes, SetGameModeFinishesTheOldAndStartsTheNew) {
  LoggingMode a("a"), b("b");
  struct Case {
    GameMode* to;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {&a, {"a.start(null)"}},
      {&a, {}},
      {&b, {"a.finish(b)", "b.start(a)"}},
      {nullptr, {"b.finish(null)"}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    mode_log.clear();
    set_game_mode(c.to);
    EXPECT_EQ(mode_log, c.log);
    EXPECT_EQ(cur_game_mode, c.to);
  }
}

// Entering play from the developer camera leaves the view where it was and
// brings the player there; from anywhere else the camera joins the player.
TEST_F(GameModes, EnteringPlayMovesThePlayerToTheCameraOnlyFromTheDeveloperMode) {
  LoggingMode universeStandIn("universe");
  struct Case {
    GameMode* from;
    bool moved;
  };
  const Case cases[] = {{dev_mode, true}, {game_menu_mode, false}, {&universeStandIn, false}, {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    clearWorld();
    startWorld(make_vec4(1, 2, 3, 1), make_vec4(0, 0, 0, 0));
    cur_game_mode = c.from;
    set_camera_pos(make_vec4(50, 60, 70, 1));
    set_game_mode(play_mode);
    EXPECT_EQ(cur_game_mode, play_mode);
    EXPECT_FLOAT_EQ(lane_of(player().getTransform()->pos, 0), c.moved ? 50 : 1);
    EXPECT_FLOAT_EQ(lane_of(player().getTransform()->pos, 2), c.moved ? 70 : 3);
    // Elsewhere the camera goes to the player at once, before any step or
    // frame: the first frames would show the land from where the last world
    // or menu left it.
    for (int lane : {0, 1, 2})
      EXPECT_FLOAT_EQ(lane_of(freeCamPos, lane), c.moved ? 50.0f + 10 * lane : 1.0f + lane) << "camera lane " << lane;
  }
}

// Every cell's land at `land`, with water up to `surface` above it.
void fill_terrain(TerrainBlock& t, float land, float surface) {
  for (int i = 0; i < HMAP_CELLS; i++) {
    t->hmap[i] = t->targetHmap[i] = land;
    t->water[i] = HeightmapData::Water{};
    if (surface > land) t->water[i].setDepth(int64_t((surface - land) * DEPTH_SCALE));
  }
}

// How far the camera of the frames drawn t into the step stands above the
// land and fluid under it (negative: inside).
float camera_clearance(float t) {
  Matrix44 m;
  calc_free_cam_tm(&m, t);
  return -getx(HeightmapData::calcSquareDepth(m.r[3], 0.0f, true));
}

// A world made under the developer camera (a reload of the world script, G)
// may have land or sea where the camera hangs: the next step lifts it out,
// its previous position too, so that no frame is drawn from inside. A camera
// above the new world stays where it was, and so does one flown into the
// land of the world it was in.
TEST_F(GameModes, TheDeveloperCameraRisesOutOfANewWorld) {
  startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
  TerrainBlock terrain;
  const float CAMERA_Y = 10.0f;
  struct Case {
    const char* world;
    float land, surface;
    bool newWorld, rises;
  } cases[] = {
      {"new land over the camera", 30, 30, true, true},
      {"a new sea over the camera", -20, 12, true, true},
      {"new land below the camera", -5, -5, true, false},
      {"the same world's land over the camera", 30, 30, false, false},
  };
  cur_game_mode = dev_mode;
  step();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    fill_terrain(terrain, c.land, c.surface);
    set_camera_pos(make_vec4(100, CAMERA_Y, 100, 1));
    if (c.newWorld) world_serial++;
    step();
    if (c.rises) {
      for (float t : {0.0f, 0.05f}) {
        EXPECT_GT(camera_clearance(t), 1.0f) << t;
        EXPECT_LT(camera_clearance(t), 4.0f) << t;
      }
    } else {
      EXPECT_EQ(gety(freeCamPosPrev), CAMERA_Y);
      EXPECT_EQ(gety(freeCamPos), CAMERA_Y);
    }
  }
  set_game_mode(nullptr);
}

// A world made behind the game menu (a reload of the world script) is shown,
// from the menu's next step, as the mode under the menu will show it: in play
// from the new world's player, under the developer camera from above its land;
// not from inside its land until Resume.
TEST_F(GameModes, BehindTheGameMenuANewWorldIsShownFromOutsideItsLand) {
  TerrainBlock terrain;
  fill_terrain(terrain, 30, 30);
  const __m128 inTheLand = make_vec4(100, 10, 100, 1), newPlayer = make_vec4(200, 35, 200, 1);
  for (GameMode* under : {play_mode, dev_mode}) {
    SCOPED_TRACE(under == play_mode ? "play" : "developer camera");
    clearWorld();
    startWorld(inTheLand, make_vec4(0, 0, 0, 0));
    set_game_mode(under);
    set_game_mode(game_menu_mode);
    set_camera_pos(inTheLand);
    step();
    ASSERT_LT(camera_clearance(0.05f), 0.0f) << "the world before is shown from where the camera was";
    player().getTransform()->pos = newPlayer;  // where the new world's first step put it
    world_serial++;
    step();
    for (float t : {0.0f, 0.05f}) EXPECT_GT(camera_clearance(t), 1.0f) << t;
    if (under != play_mode) continue;
    for (int lane : {0, 1, 2}) EXPECT_FLOAT_EQ(lane_of(freeCamPos, lane), lane_of(newPlayer, lane)) << lane;
  }
  set_game_mode(nullptr);
}

class PlayInput : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
    cur_game_mode = play_mode;
  }
  // One step with the button pressed this step (and held) or not.
  const PlayerInput& stepWith(int button, bool pressed, bool held) {
    memset(key_table, 0, sizeof key_table);
    if (pressed) key_table[button_keys[button]] = 1;
    win_set_key_down(button_keys[button], held);
    step();
    return *player().getPlayerInput();
  }
};

TEST_F(PlayInput, ADoubleTapDashesWhileHeldAndASinglePressWalks) {
  const PlayerInput& first = stepWith(B_forward, true, true);
  EXPECT_EQ(first.moveZ, 1);
  EXPECT_FALSE(first.turbo);
  stepWith(B_forward, false, false);
  const PlayerInput& dash = stepWith(B_forward, true, true);  // 0.1 s after the first press
  EXPECT_EQ(dash.moveZ, 2);
  EXPECT_TRUE(dash.turbo);
  for (int i = 0; i < 5; i++) stepWith(B_forward, false, false);  // the timer runs out
  const PlayerInput& walk = stepWith(B_forward, true, true);
  EXPECT_EQ(walk.moveZ, 1);
  EXPECT_FALSE(walk.turbo);
  win_set_key_down(button_keys[B_turbo], true);
  EXPECT_TRUE(stepWith(B_forward, false, true).turbo);
}

TEST_F(PlayInput, TheSpellsInterfaceReleasesBothSpellButtons) {
  win_set_key_down(button_keys[B_rspell], true);
  for (bool active : {false, true}) {
    SCOPED_TRACE(active);
    spells_ui_active = active;
    const PlayerInput& in = stepWith(B_lspell, false, true);
    EXPECT_EQ(in.lspell, !active);
    EXPECT_EQ(in.rspell, !active);
  }
}

TEST_F(PlayInput, ASpellSelectionIsConsumedOnce) {
  spell_selection_input = 3, spell_slot_selected = 1;
  const PlayerInput& picked = stepWith(B_lspell, false, false);
  EXPECT_EQ(picked.spellSlot, 1);
  EXPECT_EQ(picked.spellSelection, 3);
  EXPECT_EQ(spell_selection_input, -1);
  const PlayerInput& next = stepWith(B_lspell, false, false);
  EXPECT_EQ(next.spellSlot, -1);
  EXPECT_EQ(next.spellSelection, -1);
}

TEST_F(PlayInput, TheCameraBankRelaxesEveryStep) {
  freeCamBank = 1;
  stepWith(B_lspell, false, false);
  EXPECT_FLOAT_EQ(freeCamBank, 0.8f);
}

TEST_F(GameModes, EscapeOpensTheGameMenuExceptInTheMainMenuOrOverTheDeveloperTools) {
  LoggingMode mainMenu("main menu");
  GameMode* savedMainMenu = main_menu_mode;
  main_menu_mode = &mainMenu;
  struct Case {
    GameMode* mode;
    bool tools;
    GameMode* after;
  };
  const Case cases[] = {{&mainMenu, false, &mainMenu}, {play_mode, true, play_mode}, {play_mode, false, game_menu_mode}};
  for (const Case& c : cases) {
    cur_game_mode = c.mode;
    use_imgui_devtools = c.tools;
    key_table[VK_ESCAPE] = 1;
    handle_game_keys(true);
    EXPECT_EQ(cur_game_mode, c.after);
  }
  use_imgui_devtools = false;
  main_menu_mode = savedMainMenu;
}

TEST_F(GameModes, TheGameMenuKeepsItsFirstReturnModeAndGoesBackOnTheModulesWord) {
  startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
  set_game_mode(dev_mode);
  key_table[VK_ESCAPE] = 1;
  step();
  ASSERT_EQ(cur_game_mode, game_menu_mode);
  step();  // Escape again, from the menu itself
  EXPECT_EQ(static_cast<GameMenuMode*>(game_menu_mode)->returnMode, dev_mode);
  EXPECT_EQ(world.steps, 0);  // neither the step that opened the menu nor the menu's moved the world
  key_table[VK_ESCAPE] = 0;
  should_close_game_menu = true;
  step();
  should_close_game_menu = false;
  EXPECT_EQ(cur_game_mode, dev_mode);
}

}  // namespace
