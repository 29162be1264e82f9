// The sample gameplay modes and world script of data/: each mode opens
// without an error and with its description, the hooks the script defines
// are bound, the palettes are read, and the scan lists the four modes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "worldFixture.h"
#include "hmData.h"
#include "progressDouble.h"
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

// The map shows a world in the colour of the palette it is generated with:
// each world, entered, draws its recipe and palette from its seed as
// generate_world does, and the palette's map colour is the world's colour.
TEST_F(SampleWorldTest, EachWorldOnTheUniverseMapShowsThePaletteItIsGeneratedWith) {
  init_world_script("explore");
  generate_universe();
  ASSERT_EQ(errorBar(), "");
  std::set<uint32_t> colours;
  for (int i = 0; i < worlds.size(); i++) {
    uint32_t generated = uint32_t(eval<int>(
        "(function() { universe.enteredWorld = " + std::to_string(i) +
        "; seed_entered_world(); local p = pick_palette(world_recipe(\"game\")); universe.enteredWorld = -1;"
        " return world_palettes[p.name].map })()"));
    EXPECT_EQ(uint32_t(worlds.getSlot<sqbind::SqObject>(i).getSlot<int>("color")), generated) << "world " << i;
    colours.insert(generated);
  }
  EXPECT_GT(colours.size(), 1u);  // the worlds differ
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

// Flat land at height 10 with a lake two units deep across the whole width
// from row z0 to row z1.
void flat_land_with_lake(int z0, int z1) {
  for (int z = 0; z < 512; z++)
    for (int x = 0; x < 512; x++) {
      HeightmapData::hmap[(z << 9) | x] = 10.0f;
      HeightmapData::water_cell((z << 9) | x).setDepth(z >= z0 && z < z1 ? int64_t(2 * DEPTH_SCALE) : 0);
    }
}

// The player starts just south of a settlement, looking north, when the eye
// sees water beyond it within 80 cells; from farther water the start moves to
// the grid spot nearest the water's side that sees it within that reach.
TEST_F(SampleWorldTest, ThePlayerStartsJustSouthOfASettlementWithWaterInView) {
  init_world_script("sandbox");
  ASSERT_EQ(errorBar(), "");
  const int sx = 256, sz = 200;  // the settlement
  const float nearest = sz - 9.0f - 4.0f, farthest = nearest - 24.0f;  // its radius, 4 cells, up to 24 back
  struct Case {
    int lakeNorth;  // of the settlement's middle
    bool atSettlement;
  } cases[] = {{30, true}, {60, true}, {66, true}, {100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lakeNorth);
    flat_land_with_lake(sz + c.lakeNorth, sz + c.lakeNorth + 40);
    std::string error;
    run("set_player_pos(make4f(0, 0, 0, 1)); place_start([[" + std::to_string(sx) + ", " + std::to_string(sz) + "]])",
        &error);
    ASSERT_EQ(error, "");
    float x = eval<float>("getx(get_player_pos())"), z = eval<float>("getz(get_player_pos())");
    bool south = std::fabs(x - float(sx)) <= 6.0f && z <= nearest && z >= farthest;
    EXPECT_EQ(south, c.atSettlement) << x << " " << z;
    EXPECT_GT(float(sz + c.lakeNorth) - z, 0.0f);
    EXPECT_LE(float(sz + c.lakeNorth) - z, 80.0f) << "water in view";
  }
}

// Wherever a generation shows the loading screen's bar, the bar fills evenly:
// it rises by no more than its first value at a time, and its last value before
// it goes (a stage without a bar comes, or the generation ends) is 1. The main
// menu's world erodes a number of droplets that is no multiple of the
// erosion's report period.
TEST_F(SampleWorldTest, EveryBarAGenerationShowsRisesEvenlyToFull) {
  init_world_script("mainMenu");
  progress_calls.clear();
  std::string error;
  run("generate_world(\"main_menu\")", &error);
  ASSERT_EQ(error, "");
  progress_calls.emplace_back("", -1.0f);  // the loading screen goes
  int bars = 0;
  float first = -1.0f, last = -1.0f;
  for (const auto& [text, progress] : progress_calls) {
    if (progress < 0 && last >= 0) {
      EXPECT_EQ(last, 1.0f) << "the bar before " << text;
      bars++;
    }
    if (progress >= 0 && last < 0) first = progress;
    if (progress >= 0 && last >= 0) {
      EXPECT_GE(progress, last) << text;
      EXPECT_LE(progress - last, first + 1e-5f) << text << " after " << last;
    }
    last = progress;
  }
  EXPECT_GE(bars, 1);
}

TEST_F(SampleWorldTest, TheScanListsTheFourModesInOrder) {
  sqbind::SqObject modes = scan_gameplay_modes();
  ASSERT_EQ(modes.size(), 4);
  const char* order[] = {"explore", "sandbox", "arena", "mainMenu"};
  for (int i = 0; i < 4; i++)
    EXPECT_STREQ(modes.getSlot<sqbind::SqObject>(i).getSlot<const char*>("id"), order[i]);
}

}  // namespace
