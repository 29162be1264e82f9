#include "newGame.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "freeCamera.h"
#include "gameModes.h"
#include "gen/gameobjFuncTable.h"
#include "loadingScreen.h"
#include "misc/qy_messages.h"
#include "savedGames.h"
#include "sceneDoubles.h"
#include "sceneFixture.h"
#include "worldScriptHost.h"
#include "idleGameMode.h"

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
  freeCamHA = 1.25f, freeCamVA = -0.5f, freeCamBank = 0.125f;  // where the menu's camera flight left them
  start_new_world_game(2);
  EXPECT_EQ(cur_game_slot, 2);  // where it saves
  EXPECT_TRUE(scene_doubles.log.empty());  // nothing before the next step
  EXPECT_FALSE(show_loading_screen);
  ASSERT_TRUE(stepUntilPlay());
  const std::vector<std::string> chain = {"new game info", "close game menu, loading", "generate game"};
  EXPECT_EQ(scene_doubles.log, chain);
  EXPECT_EQ(scene_doubles.generated, "game");
  EXPECT_EQ(freeCamHA, 0.0f) << "the new world is entered looking along its heading 0";
  EXPECT_EQ(freeCamVA, 0.0f);
  EXPECT_EQ(freeCamBank, 0.0f);
}

struct UniverseStart {
  const char* name;
  int slot;
  const char* universeError;
  const char* save;  // the save it logs, or null
};

// A new universe is saved in its slot at once, the first slot too; a mode
// without saves (-1) keeps none; a failed generation is not saved and keeps
// its error over the empty universe screen, where a reload can make it.
TEST_F(NewGame, AModeWithAUniverseGeneratesSavesAndShowsItsUniverse) {
  const UniverseStart cases[] = {
      {"slot 3", 3, "", "save 3"},
      {"slot 0", 0, "", "save 0"},
      {"no saves", -1, "", nullptr},
      {"script error", 2, "Error in universe gen script:\nboom", nullptr},
  };
  IdleGameMode universeScreen;
  GameMode* kept = universe_mode;
  universe_mode = &universeScreen;
  for (const UniverseStart& c : cases) {
    SCOPED_TRACE(c.name);
    scene_doubles.log.clear();
    scene_doubles.universeError = c.universeError;
    startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
    game_mode_has_universe = true;
    cur_game_slot = -1;
    set_error_message("an old error");
    start_new_world_game(c.slot);
    step();
    EXPECT_EQ(cur_game_slot, c.slot);
    EXPECT_EQ(cur_game_mode, &universeScreen);
    EXPECT_EQ(has_error_message(), c.universeError[0] != 0);
    EXPECT_TRUE(scene_doubles.generated.empty());
    // Read only now: the menu's chain writes the log from the workers.
    ASSERT_FALSE(scene_doubles.log.empty());
    EXPECT_EQ(scene_doubles.log[0], "generate universe");
    bool saved = std::find_if(scene_doubles.log.begin(), scene_doubles.log.end(),
                              [](const std::string& e) { return e.rfind("save ", 0) == 0; }) != scene_doubles.log.end();
    EXPECT_EQ(saved, c.save != nullptr);
    if (c.save) {
      ASSERT_GE(scene_doubles.log.size(), 2u);
      EXPECT_EQ(scene_doubles.log[1], c.save);
    }
    set_game_mode(nullptr);
    scene_doubles.generated.clear();
    clearWorld();
  }
  scene_doubles.universeError.clear();
  set_error_message(nullptr);
  universe_mode = kept;
}

}  // namespace
