#include "newGame.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gameModes.h"
#include "gen/gameobjFuncTable.h"
#include "loadingScreen.h"
#include "sceneDoubles.h"
#include "sceneFixture.h"
#include "worldScriptHost.h"

namespace {

class NewGame : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    gameobj_func_table.close_game_menu = [] {
      scene_doubles.log.push_back(show_loading_screen ? "close game menu, loading" : "close game menu");
    };
    scene_doubles.generationTasks = true;
    game_mode_has_universe = false;
  }
  void TearDown() override {
    game_mode_has_universe = false;
    set_game_mode(nullptr);
    SceneTest::TearDown();
  }
  // Steps a millisecond apart until play is current without the loading screen; false after 5 s.
  bool stepUntilPlay() {
    for (int i = 0; i < 5000 && (cur_game_mode != play_mode || show_loading_screen); i++) {
      step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cur_game_mode == play_mode && !show_loading_screen;
  }
};

TEST_F(NewGame, WithoutAUniverseTheGameWorldIsGeneratedBehindTheLoadingScreenThenPlayBegins) {
  startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
  start_new_world_game(-1);
  EXPECT_TRUE(scene_doubles.log.empty());  // nothing before the next step
  EXPECT_FALSE(show_loading_screen);
  ASSERT_TRUE(stepUntilPlay());
  const std::vector<std::string> chain = {"close game menu, loading", "generate game"};
  EXPECT_EQ(scene_doubles.log, chain);
  EXPECT_EQ(scene_doubles.generated, "game");
}

struct IdleMode : GameMode {
  void start(GameMode*) override {}
  void finish(GameMode*) override {}
  void update(float) override {}
  void beforeRender() override {}
  void render(float) override {}
  void renderUI(float) override {}
  void aux() override {}
};

TEST_F(NewGame, AModeWithAUniverseStartsWithItsUniverseAndGeneratesNoWorld) {
  IdleMode universeScreen;
  GameMode* kept = universe_mode;
  universe_mode = &universeScreen;
  startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
  game_mode_has_universe = true;
  start_new_world_game(1);
  for (int i = 0; i < 5; i++) step();
  const std::vector<std::string> universe = {"generate universe"};
  EXPECT_EQ(scene_doubles.log, universe);
  EXPECT_TRUE(scene_doubles.generated.empty());
  EXPECT_EQ(cur_game_mode, &universeScreen);
  set_game_mode(nullptr);
  universe_mode = kept;
}

}  // namespace
