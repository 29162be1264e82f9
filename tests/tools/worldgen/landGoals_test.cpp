// The sample worlds are places a walker can cross: the figures the headless
// world tool prints of each mode's world (at the seed a new game offers, and
// explore worlds of each kind) meet the goals set for them, and every recipe
// runs. The worlds' pictures are left in build/test-output/world-<mode>-<seed>.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "worldgenRun.h"

namespace {

struct Figures {
  double walkable = -1, steep = -1, water = -1, lava = -1;
};

Figures land_figures(const std::string& out) {
  Figures f;
  size_t at = out.find("\nland: ");
  if (at == std::string::npos) return f;
  sscanf(out.c_str() + at, "\nland: %lf %% walkable (slope under 30 deg), %lf %% steeper than 45 deg, %lf %% under water, "
         "%lf %% under lava", &f.walkable, &f.steep, &f.water, &f.lava);
  return f;
}

TEST(LandGoals, EveryModesWorldIsWalkableWithWaterInTheLowGround) {
  struct Case {
    const char* mode;
    const char* seed;
    const char* kind;  // the explore world's, as the script logs it
    double walkableAtLeast, steepAtMost, waterFrom, waterTo;
    bool lava;
  } cases[] = {
      {"mainMenu", "12345", nullptr, 60, 10, 5, 35, false},
      {"sandbox", "12345", nullptr, 60, 10, 5, 35, false},
      {"arena", "12345", nullptr, 50, 15, 5, 35, true},
      {"explore", "12345", "ash hills", 50, 15, 5, 35, true},
      {"explore", "1", "mesas", 50, 15, 5, 35, true},
      {"explore", "2", "ranges", 50, 15, 5, 35, false},
  };
  for (const Case& c : cases) {
    std::string out =
        run_worldgen("8", c.mode, c.seed, 5, std::string(TEST_OUTPUT_DIR "/world-") + c.mode + "-" + c.seed);
    Figures f = land_figures(out);
    SCOPED_TRACE(std::string(c.mode) + " " + c.seed);
    EXPECT_GE(f.walkable, c.walkableAtLeast) << out;
    EXPECT_GE(f.steep, 0.0) << out;
    EXPECT_LE(f.steep, c.steepAtMost) << out;
    EXPECT_GE(f.water, c.waterFrom) << out;
    EXPECT_LE(f.water, c.waterTo) << out;
    if (c.lava) {
      EXPECT_GT(f.lava, 0.0) << out;
    }
    EXPECT_EQ(out.find("not available"), std::string::npos) << out;
    if (c.kind) {
      EXPECT_NE(out.find(std::string("explore world of ") + c.kind), std::string::npos) << out;
    }
  }
}

}  // namespace
