// The terrain natives: brush profiles, the circle average, the lake and
// skeleton blends with their bad inputs, noise octaves and hashes, building
// placement and the fault's two targets, reached through the world VM.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "hmData.h"
#include "misc/qy_noise.h"
#include "mtask/multiTask.h"
#include "terrainNatives.h"
#include "terrainSample.h"
#include "worldFixture.h"

namespace {

// The tests change or read terrain in two ways: by calling the C++ natives directly on the live
// height array, and by running small scripts in the world VM that the fixture opens before each
// test. Effects are read back from that same array, from masks returned by the script, or from the
// value eval converts. A rejected script call is checked twice: the error text handed back by run
// and the reason written to the log. The last test runs in a child process, since it closes the
// task system and exits.
float* land() { return HeightmapData::hmap; }

class NativesTest : public WorldScriptTest {
 protected:
  // The base fixture has to be set up before a mode is opened on it. The fixed noise seed gives
  // each test the same permutation, which the hash test also reads directly.
  void SetUp() override {
    WorldScriptTest::SetUp();
    openMode(plain_info);
    game_noise.init(7);
  }
  // Gives the error text of the run, empty when the script ended normally, so the same helper
  // serves tests that expect a refusal and tests that expect success.
  std::string failure(const std::string& src) {
    std::string error;
    run(src, &error);
    return error;
  }
};

// The exponent applies to the squared distance ratio: at d = 3 and r = 8, exponent 0.5 gives 1 -
// 3/8 = 0.625 and exponent 1 gives 1 - 9/64 = 0.859375.
struct BrushCase {
  float exponent;
  float (*profile)(float d, float r);  // the change at distance d for amount 1
};

TEST_F(NativesTest, CircleBrushProfiles) {
  const BrushCase cases[] = {
      {0.5f, [](float d, float r) { return 1.0f - d / r; }},
      {1.0f, [](float d, float r) { return 1.0f - d * d / (r * r); }},
  };
  for (const BrushCase& c : cases) {
    // The expected values are the bare change, so each exponent needs untouched land; otherwise
    // the second brush would add to the first.
    TerrainBlock fresh;
    circle_brush(100.0f, 200.0f, 8.0f, 1.0f, c.exponent, land());
    for (int dx : {0, 3, 5, 7})
      EXPECT_NEAR(land()[pack_cell(100 + dx, 200)], c.profile(float(dx), 8.0f), 1e-5f) << c.exponent << " " << dx;
    EXPECT_EQ(land()[pack_cell(108, 200)], 0.0f);  // on the rim: outside
  }
}

TEST_F(NativesTest, BrushesWithoutRadiusChangeNothing) {
  // NAN stands beside zero and the negative radius because every ordering comparison with it is
  // false, so a check written as r <= 0 would let it through.
  for (float r : {0.0f, -3.0f, NAN}) {
    circle_brush(10.0f, 10.0f, r, 5.0f, 1.0f, land());
    flatten_circle(10.0f, 10.0f, r, 5.0f, 1.0f, 1.0f, land());
    EXPECT_EQ(land()[pack_cell(10, 10)], 0.0f) << r;
  }
}

TEST_F(NativesTest, FlattenPullsTowardTheHeightAcrossTheEdge) {
  // With radius 4 and target 10, the cell two away gets 10 * (1 - 4/16) = 7.5, and the cell four
  // away lies on the rim and keeps its 0.
  flatten_circle(0.0f, 0.0f, 4.0f, 10.0f, 1.0f, 1.0f, land());
  EXPECT_FLOAT_EQ(land()[pack_cell(0, 0)], 10.0f);
  EXPECT_FLOAT_EQ(land()[pack_cell(-2, 0)], 10.0f * (1.0f - 4.0f / 16.0f));  // wrapped to x = 510
  EXPECT_EQ(land()[pack_cell(-4, 0)], 0.0f);
}

TEST_F(NativesTest, AverageHeight) {
  // One raised cell on flat land makes the averages countable. For radius 1.5 the diagonal
  // neighbours, 1.414 away, still count: nine cells sum to 9, the bilinear centre sample adds
  // another 9, and 18 over 10 samples is 1.8.
  land()[pack_cell(50, 50)] = 9.0f;
  EXPECT_FLOAT_EQ(get_average_circle_height(50.0f, 50.0f, 0.0f, land()), get_land_height(50.0f, 50.0f));
  // A radius of zero or less falls back to the height at the point itself; x = 50.5 lies halfway
  // between the cell of 9 and its zero neighbour, hence 4.5.
  EXPECT_FLOAT_EQ(get_average_circle_height(50.5f, 50.0f, -1.0f, land()), 4.5f);
  // r 1.5: the centre cell and its eight neighbours inside, plus the bilinear centre.
  EXPECT_FLOAT_EQ(get_average_circle_height(50.0f, 50.0f, 1.5f, land()), 18.0f / 10.0f);
}

TEST_F(NativesTest, CarveLake) {
  EXPECT_EQ(eval<float>("carve_lake(HmapMask(5.0), HmapMask(6.0), BitMap(0), HmapMask(-10.0), 1.0)"), 0.0f);
  // The returned value and the cell left in the first mask are separate results, 7 and 6 for the
  // same inputs, so the next check keeps the mask in a local and reads it after the call.
  EXPECT_NEAR(eval<float>("carve_lake(HmapMask(5.0), HmapMask(10.0), BitMap(1), HmapMask(2.0), 0.5)"), 7.0f, 1e-5f);
  EXPECT_EQ(eval<float>(R"((function() {
      local a = HmapMask(5.0), b = HmapMask(10.0)
      carve_lake(a, b, BitMap(1), HmapMask(2.0), 0.5)
      return a.getraw(3, 3) })())"),
            6.0f);
  // rfind with position 0 can match only at the very start, so this demands the prefix
  // "Exception"; the specific reason is looked for in the log.
  EXPECT_EQ(failure("carve_lake(HmapMask(1.0), null, BitMap(1), HmapMask(1.0), 1.0)").rfind("Exception", 0), 0u);
  EXPECT_NE(logged().find("invalid params to carve_lake()"), std::string::npos);
}

TEST_F(NativesTest, GeoSkeleton) {
  // For a skeleton of 3, minF and minC give 1 * 3 + 0 = 3 in the low mask, and maxF and maxC give
  // 2 * 3 + 1 = 7 in the high one. The script returns low + 100 * high, 703, so one number checks
  // both masks.
  const char* params = "{ blendMin = 0.0, blendMax = 1.0, minF = 1.0, minC = 0.0, minM = 0.0, maxF = 2.0, "
                       "maxC = 1.0, maxM = 0.0 }";
  // A flat skeleton at its maximum: full weight everywhere.
  EXPECT_FLOAT_EQ(eval<float>(std::string("(function() { local lo = HmapMask(0.0), hi = HmapMask(0.0);"
                                          "apply_geo_skeleton(lo, hi, HmapMask(3.0), ") +
                              params + "); return lo.getraw(1, 1) + 100 * hi.getraw(1, 1) })()"),
                  3.0f + 100 * 7.0f);
  // No positive maximum: the masks stay as they are, no NaN.
  EXPECT_FLOAT_EQ(eval<float>(std::string("(function() { local lo = HmapMask(2.0);"
                                          "apply_geo_skeleton(lo, HmapMask(0.0), HmapMask(0.0), ") +
                              params + "); return lo.getraw(1, 1) })()"),
                  2.0f);
  // In turn: a blend range of zero width, a null mask, and a number where the parameter table
  // belongs.
  const char* bad[] = {
      "apply_geo_skeleton(HmapMask(0.0), HmapMask(0.0), HmapMask(1.0), { blendMin = 1.0, blendMax = 1.0, minF = 1, "
      "minC = 0, minM = 0, maxF = 1, maxC = 0, maxM = 0 })",
      "apply_geo_skeleton(HmapMask(0.0), null, HmapMask(1.0), {})",
      "apply_geo_skeleton(HmapMask(0.0), HmapMask(0.0), HmapMask(1.0), 5)",
  };
  for (const char* src : bad) {
    // Without this, the message logged by an earlier case would satisfy the search for a later
    // one.
    clearLog();
    EXPECT_EQ(failure(src).rfind("Exception", 0), 0u) << src;
    EXPECT_NE(logged().find("invalid params to apply_geo_skeleton()"), std::string::npos) << src;
  }
}

TEST_F(NativesTest, NoiseOctavesAndHashes) {
  // Zero octaves count as one, and a single octave equals the plain noise.
  EXPECT_EQ(eval<float>("fractal_noise1(3.7, 0, null, 0.5)"), eval<float>("fractal_noise1(3.7, 1, null, 0.5)"));
  EXPECT_EQ(eval<float>("fractal_noise1(3.7, 1, null, 0.5)"), eval<float>("noise1(3.7)"));
  EXPECT_EQ(eval<float>("tiled_fractal_noise2(1.5, 2.5, 16, 0, null, 0.5)"),
            eval<float>("tiled_noise2(1.5, 2.5, 16.0)"));
  // The second octave doubles position and tile and shifts the position by a half: 1.5 becomes
  // 3.5, 2.5 becomes 5.5 and 16 becomes 32, weighted by 0.5.
  EXPECT_FLOAT_EQ(eval<float>("tiled_fractal_noise2(1.5, 2.5, 16, 2, null, 0.5)"),
                  eval<float>("tiled_noise2(1.5, 2.5, 16.0) + 0.5 * tiled_noise2(3.5, 5.5, 32.0)"));
  // Both ends of the 32-bit range, negatives and values past 255 must all hash into 0 to 255.
  for (const char* args : {"0x7fffffff, -0x7fffffff - 1", "-1, -1", "256, 511", "-0x7fffffff - 1, 0x7fffffff"}) {
    int h = eval<int>(std::string("get_noise_hash2(") + args + ")");
    EXPECT_GE(h, 0) << args;
    EXPECT_LE(h, 255) << args;
  }
  // Negative input wraps around the 256 entries, so -1 picks the last one.
  EXPECT_EQ(eval<int>("get_noise_hash1(-1)"), game_noise.perm[255]);
}

TEST_F(NativesTest, PlaceBuildingOfAnUnknownSchemeChangesNothing) {
  EXPECT_FALSE(eval<bool>("place_building(10, 10, 0, 1.0, \"no such house\")"));
  EXPECT_EQ(land()[pack_cell(10, 10)], 0.0f);
}

TEST_F(NativesTest, FaultWritesTheLandOrWithATrueNinthArgumentTheTargets) {
  struct Case {
    const char* args;
    // True only when the ninth argument is true; a missing or false one, or a colour ramp in
    // eighth place, leaves the fault on the land.
    bool toTargets;
  } cases[] = {
      {"256.0, 256.0, 1.0, 0.0, 4.0, 0.0, 0.0, null", false},
      {"256.0, 256.0, 1.0, 0.0, 4.0, 0.0, 0.0, ColorRamp.constRamp(0xFF808080)", false},
      {"256.0, 256.0, 1.0, 0.0, 4.0, 0.0, 0.0, null, false", false},
      {"256.0, 256.0, 1.0, 0.0, 4.0, 0.0, 0.0, null, true", true},
  };
  for (const Case& c : cases) {
    TerrainBlock fresh;
    std::string error;
    run(std::string("gen_fault(") + c.args + ")", &error);
    EXPECT_EQ(error, "") << c.args;
    float landSum = 0, targetSum = 0;
    // Absolute values keep raised and lowered cells from cancelling, so a sum of zero means that
    // no cell changed.
    for (int i = 0; i < MASK_CELLS; i++) landSum += std::fabs(land()[i]), targetSum += std::fabs(HeightmapData::target_hmap[i]);
    EXPECT_EQ(landSum > 0, !c.toTargets) << c.args;
    EXPECT_EQ(targetSum > 0, c.toTargets) << c.args;
  }
}

TEST_F(NativesTest, GeneratorRequirementsAreScriptErrors) {
  // Each pair is a script and the log text of the requirement it breaks. Tile 48 fails the power
  // of two test because 48 & 47 is 32, not 0.
  const char* calls[][2] = {
      {"add_fast_noise(5.0, 1.0, null, 255, 0.5)", "add_fast_noise(): failed min_ht<=max_ht"},
      {"add_simplex_noise(-1.0, 1.0, 64, 3, 0.5)", "add_simplex_noise(): failed min_ht>=0"},
      {"add_simplex_noise(0.0, 1.0, 48, 3, 0.5)", "add_simplex_noise(): failed (tile&(tile-1))==0 && tile>0"},
      {"add_voronoi_hills(0, 0.0, 1.0, 1.0)", "add_voronoi_hills(): failed tile>0"},
      {"gen_voronoi_faults(-4, 0.0, 1.0, 0.0, 1, 1, 1.0)", "gen_voronoi_faults(): failed tile>0"},
  };
  for (auto& c : calls) {
    clearLog();
    EXPECT_EQ(failure(c[0]).rfind("Exception in native function", 0), 0u) << c[0];
    EXPECT_NE(logged().find(c[1]), std::string::npos) << c[0];
  }
}

// A radius or centre no world could use is refused before the walk over its
// bounding box starts, which would otherwise not end in useful time; NaN too.
TEST_F(NativesTest, AreasNoWorldCouldUseAreScriptErrors) {
  // The script makes its NaN by arithmetic: 1e30 * 1e30 overflows a 32-bit float to infinity, and
  // infinity times 0 is NaN. It fails both limits because they state what must hold, and no
  // comparison with NaN holds.
  const char* calls[][2] = {
      {"flatten_circle(0.0, 0.0, 1e9, 1.0, 1.0, 1.0)", "flatten_circle(): failed radius<=1024"},
      {"get_average_circle_height(0.0, 0.0, 1e9)", "get_average_circle_height(): failed radius<=1024"},
      {"gen_crater(10.0, 10.0, 1e9, 1.0)", "gen_crater(): failed radius<=1024"},
      {"gen_crater(1e30, 10.0, 5.0, 1.0)", "gen_crater(): failed |x|<2^24 && |z|<2^24"},
      {"calc_ground_plane_in_ellipse(0.0, 0.0, 1.0, 0.0, 5.0, 1e9)",
       "calc_ground_plane_in_ellipse(): failed radius<=1024"},
      {"calc_ground_plane_in_ellipse(0.0, 0.0, 1.0, 0.0, 1e9, 5.0)",
       "calc_ground_plane_in_ellipse(): failed radius<=1024"},
      {"calc_ground_plane_in_ellipse(0.0, 1e30 * 1e30 * 0.0, 1.0, 0.0, 5.0, 5.0)",
       "calc_ground_plane_in_ellipse(): failed |x|<2^24 && |z|<2^24"},
      {"calc_ground_plane_in_ellipse(0.0, 0.0, 1.0, 0.0, 5.0, 1e30 * 1e30 * 0.0)",
       "calc_ground_plane_in_ellipse(): failed radius<=1024"},
  };
  for (auto& c : calls) {
    clearLog();
    EXPECT_EQ(failure(c[0]).rfind("Exception in native function", 0), 0u) << c[0];
    EXPECT_NE(logged().find(c[1]), std::string::npos) << c[0];
  }
  // The largest accepted areas still run, and change the land as before.
  EXPECT_EQ(failure("flatten_circle(3.0, 4.0, 1024.0, 2.0, 1.0, 1.0)"), "");
  EXPECT_GT(land()[pack_cell(3, 4)], 0.0f);
  // 16777215 is 2^24 - 1, the last whole number inside the limit; from 2^24 on, a 32-bit float can
  // no longer represent every whole number.
  EXPECT_EQ(failure("gen_crater(-16777215.0, 16777215.0, 1024.0, 1.0)"), "");
  EXPECT_EQ(failure("calc_ground_plane_in_ellipse(0.0, 0.0, 1.0, 0.0, 1024.0, 1024.0)"), "");
}

TEST_F(NativesTest, PlayerPositionAndButtonNames) {
  EXPECT_FLOAT_EQ(eval<float>("(function() { set_player_pos(make4f(1, 2, 3, 4)); return getz(get_player_pos()) })()"),
                  3.0f);
  EXPECT_EQ(eval<bool>("typeof get_assigned_button_name(B_forward) == \"string\""), true);
}

}  // namespace

namespace {

// A script's progress mark is a safe point of its generation: after the close
// has begun, stoppable work gives its worker up there.
TEST_F(NativesTest, ShowProgressGivesStoppableWorkUpToTheClose) {
  // The child starts worker threads, so the threadsafe style runs the test binary afresh for it
  // instead of continuing from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        init_multi_task(2);
        static std::atomic<bool> started{false};
        static std::atomic<bool> wentOn{false};
        (new FuncTask("generates", [this](FuncTask*) {
          StoppableWork stoppable;
          // Set only once the stoppable scope exists, so the main thread cannot begin the close
          // before the task is inside it.
          started = true;
          while (!task_workers_stop.load()) std::this_thread::yield();
          run("show_progress(\"Generating\", 0.5)");
          // Reached only if show_progress returned after the close had begun; the child then exits
          // with 1 and the test fails.
          wentOn = true;
          return MultiTask::KILL;
        }))->schedule();
        while (!started) std::this_thread::yield();
        close_multi_task();
        fflush(nullptr);
        _exit(wentOn ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
