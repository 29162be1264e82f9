// The sample gameplay modes and world script of data/: each mode opens
// without an error and with its description, the hooks the script defines
// are bound, the palettes are read, and the scan lists the four modes.
#include <gtest/gtest.h>

#include "worldFixture.h"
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

TEST_F(SampleWorldTest, TheScanListsTheFourModesInOrder) {
  sqbind::SqObject modes = scan_gameplay_modes();
  ASSERT_EQ(modes.size(), 4);
  const char* order[] = {"explore", "sandbox", "arena", "mainMenu"};
  for (int i = 0; i < 4; i++)
    EXPECT_STREQ(modes.getSlot<sqbind::SqObject>(i).getSlot<const char*>("id"), order[i]);
}

}  // namespace
