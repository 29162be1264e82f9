// The sample gameplay modes and world script of data/: each mode opens
// without an error and with its description, the hooks the script defines
// are bound, the palettes are read, and the scan lists the four modes.
#include <gtest/gtest.h>

#include "worldFixture.h"
#include "moduleState.h"
#include "universe.h"
#include "worldIcons.h"
#include "worldScriptHooks.h"

namespace {

class SampleWorldTest : public WorldScriptTest {
 protected:
  void SetUp() override {
    WorldScriptTest::SetUp();
    ASSERT_TRUE(PHYSFS_mount(SAMPLE_DATA_DIR, nullptr, 1));
  }
};

struct SampleMode {
  const char* id;
  bool universe, saves;
  float leaveTime;
};

TEST_F(SampleWorldTest, EveryModeOpens) {
  const SampleMode modes[] = {
      {"explore", true, true, 0.0f},
      {"sandbox", false, true, 0.0f},
      {"arena", false, false, 30.0f},
      {"mainMenu", false, false, 0.0f},
  };
  for (const SampleMode& m : modes) {
    init_world_script(m.id);
    EXPECT_EQ(errorBar(), "") << m.id;
    EXPECT_EQ(game_mode_has_universe, m.universe) << m.id;
    EXPECT_EQ(game_mode_has_saves, m.saves) << m.id;
    EXPECT_EQ(world_sim_after_leave_time, m.leaveTime) << m.id;
    EXPECT_FALSE(world_script_hooks.generate_world.isNull()) << m.id;
    EXPECT_FALSE(world_script_hooks.enter_world.isNull()) << m.id;
    EXPECT_TRUE(eval<bool>("world_palettes.len() > 0 && \"meadow\" in world_palettes"));
  }
  EXPECT_NE(logged().find("loaded main script in "), std::string::npos);
}

// The universe screen draws each world from its place, size and colour and
// names it by the tooltip hook; the player starts between worlds.
TEST_F(SampleWorldTest, ExploreStartsOnTheUniverseScreenWithWorldsToDraw) {
  init_world_script("explore");
  generate_universe();
  ASSERT_EQ(errorBar(), "");
  ASSERT_TRUE(universe.isTable());
  EXPECT_EQ(universe.getSlot<int>("enteredWorld"), -1);
  ASSERT_GT(worlds.size(), 1);
  for (int i = 0; i < worlds.size(); i++) {
    sqbind::SqObject w = worlds.getSlot<sqbind::SqObject>(i);
    float x = w.getSlot<float>("x"), y = w.getSlot<float>("y");
    EXPECT_LE(x * x + y * y, 300.0f * 300.0f) << i;
    EXPECT_GT(w.getSlot<float>("size"), 0.0f) << i;
    EXPECT_EQ(uint32_t(w.getSlot<int>("color")) >> 24, 0xFFu) << i;
    sqbind::SqObject tip = world_script_hooks.get_world_tooltip(w);
    EXPECT_STREQ(tip.toString(), w.getSlot<const char*>("name")) << i;
  }
}

// The module's universe screen reads one icon per world, named and explained by
// the script, and choosing one asks the universe mode to enter it.
TEST_F(SampleWorldTest, TheUniverseScreenShowsEveryWorldAndEntersTheChosenOne) {
  init_world_script("explore");
  generate_universe();
  ASSERT_EQ(errorBar(), "");
  DynArray<WorldIcon> icons = read_world_icons();
  ASSERT_EQ(icons.size(), worlds.size());
  for (int i = 0; i < icons.size(); i++) {
    sqbind::SqObject w = worlds.getSlot<sqbind::SqObject>(i);
    EXPECT_STREQ(icons[i].name.ptr(), w.getSlot<const char*>("name")) << i;
    EXPECT_STREQ(icons[i].tooltip.ptr(), w.getSlot<const char*>("name")) << i;
    EXPECT_EQ(icons[i].x, w.getSlot<float>("x")) << i;
    EXPECT_EQ(icons[i].size, w.getSlot<float>("size")) << i;
  }
  should_close_game_menu = false;
  choose_world(3);
  EXPECT_EQ(universe.getSlot<int>("enteredWorld"), 3);
  EXPECT_TRUE(should_close_game_menu);
  should_close_game_menu = false;
}

// Keys a world lacks keep the icon's defaults; a key of the wrong type shows
// the script error and ends the list before that world.
TEST_F(WorldScriptTest, WorldIconsKeepDefaultsAndStopAtAScriptError) {
  openMode(std::string(plain_info) +
           "function generate_universe() { return { enteredWorld = -1, worlds = [ {},\n"
           "  { name = \"b\", x = 5, y = -2.5, size = 3, color = 0xFF112233 }, { x = \"far\" }, { name = \"d\" } ] } }\n"
           "function get_world_tooltip(w) { return \"name\" in w ? \"about \" + w.name : null }");
  generate_universe();
  ASSERT_EQ(errorBar(), "");
  DynArray<WorldIcon> icons = read_world_icons();
  ASSERT_EQ(icons.size(), 2);
  const WorldIcon defaults;
  EXPECT_EQ(icons[0].x, defaults.x);
  EXPECT_EQ(icons[0].size, defaults.size);
  EXPECT_EQ(icons[0].colour.u, defaults.colour.u);
  EXPECT_STREQ(icons[0].tooltip.ptr(), "");
  EXPECT_EQ(icons[1].x, 5.0f);
  EXPECT_EQ(icons[1].y, -2.5f);
  EXPECT_EQ(icons[1].size, 3.0f);
  EXPECT_EQ(icons[1].colour.u, 0xFF112233u);
  EXPECT_STREQ(icons[1].tooltip.ptr(), "about b");
  EXPECT_EQ(errorBar().rfind("Error in world script:\n", 0), 0u) << errorBar();
}

TEST_F(SampleWorldTest, TheScanListsTheFourModesInOrder) {
  sqbind::SqObject modes = scan_gameplay_modes();
  ASSERT_EQ(modes.size(), 4);
  const char* order[] = {"explore", "sandbox", "arena", "mainMenu"};
  for (int i = 0; i < 4; i++)
    EXPECT_STREQ(modes.getSlot<sqbind::SqObject>(i).getSlot<const char*>("id"), order[i]);
}

}  // namespace
