/*
 * Calls the common script functions from small scripts and compares their results with values
 * worked out in C++. They cover packed colours, wrapping and directions on a repeating map, random
 * numbers, terrain queries, file paths, the debug hook, the profiler and the crash function.
 * CommonApiTest supplies the VM, and TerrainScriptTest adds height and water grids of known
 * content by swapping the global grid pointers. Some functions read or change process globals,
 * such as the random seed and the camera matrix.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "commonApi_fixture.h"
#include "hmData.h"
#include "misc/qy_crash.h"
#include "misc/qy_random.h"
#include "sceneView.h"
#include "scriptProfiler.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GTEST_SKIP returns from the function it stands in, so use the macro directly in a test body.
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers take processor exceptions themselves"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

TEST_F(CommonApiTest, ColorsFromScripts) {
  // Packed colours are 0xAARRGGBB, and components are clamped: [0, 1, 2, -1] gives 0x0000FFFF.
  // MAKE4C puts the first character in the low byte, so "ab" is 97 + 98 * 256 = 25185; missing
  // characters count as zero and those after the fourth are ignored.
  expectShown((ShowCase[]){
      {"tocolor(0x12345678)", "integer 305419896"},
      {"tocolor(-1)", "integer -1"},
      {"tocolor(make4f(1, 0, 0, 1)) == 0xFFFF0000", "bool true"},
      {"tocolor([0.0, 1.0, 2.0, -1.0]) == 0x0000FFFF", "bool true"},
      {"MAKE4C(\"ab\")", "integer 25185"},
      {"MAKE4C(\"abcdef\") == MAKE4C(\"abcd\")", "bool true"},
      {"MAKE4C(\"\")", "integer 0"},
      {"STR4C(MAKE4C(\"ab\")).len()", "integer 4"},
      {"STR4C(MAKE4C(\"ab\"))[0] + \",\" + STR4C(0x6261)[1] + \",\" + STR4C(0x6261)[2] + \",\" + STR4C(0x6261)[3]",
       "string 97,98,0,0"},
      {"STR4C(MAKE4C(\"wxyz\"))", "string wxyz"},
  });
  expectVec("lerpcolor(0xFF000000, 0xFFFFFFFF, 0.5)", make_vec4(0.5f, 0.5f, 0.5f, 1), 1e-6f);
  expectVec("lerpcolor(make4f(0, 0, 1, 0), 0x80FF0000, 0.25)", make_vec4(0.25f, 0, 0.75f, 0.25f * 128 / 255), 1e-6f);
  // A float stands for all four lanes. The parts are (0, 0, 0.5, 0.5), (0, 0.25, 0, 0) and 2.0 *
  // 0.125 = 0.25 in each lane, which add up to (0.25, 0.5, 0.75, 0.75).
  expectVec("mix3colors(0xFF0000FF, 0.5, make4f(0, 1, 0, 0), 0.25, 2.0, 0.125)", make_vec4(0.25f, 0.5f, 0.75f, 0.75f),
            1e-6f);
  expectVec("mix4colors(0, 1, 0xFF000000, 2, 0x00FF0000, 1, [0, 0, 1, 0], 3)", make_vec4(1, 0, 3, 2), 1e-6f);
  expectVec("hsv2rgba(120, 1, 1, 0.5)", make_vec4(0, 1, 0, 0.5f), 0);
  expectVec("lch2rgba(0, 0, 0, 1)", make_vec4(0, 0, 0, 1), 0);
}

// Components whose scaled value lands exactly on a half round to the even byte.
TEST_F(CommonApiTest, ToColorRoundsTiesToEven) {
  struct Case {
    float half;
    int byte;
  } cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {127.5f, 128}, {254.5f, 254}};
  for (const Case& c : cases) {
    float v = c.half / 255.0f;
    // Makes sure the division and multiplication return the exact half; otherwise the case would
    // not test a tie.
    ASSERT_EQ(v * 255.0f, c.half);
    char expr[64];
    // Nine significant digits are enough for the script to read back the same float.
    snprintf(expr, sizeof expr, "tocolor(make4f(0, 0, %.9g, 0))", double(v));
    EXPECT_EQ(intOf(expr) & 255, c.byte) << c.half;
  }
}

TEST_F(CommonApiTest, DirectionsRoundingAndWrap) {
  // The map repeats every 512 units and wrap returns values above -256 up to and including 256. So
  // 300 becomes -212, and -256 becomes 256.
  expectShown((ShowCase[]){
      {"wrap(300)", "float -212"},
      {"wrap(256)", "float 256"},
      {"wrap(-256)", "float 256"},
      {"wrap(-300)", "float 212"},
      {"wrap(0)", "float 0"},
      {"wrap(1024 + 5.5)", "float 5.5"},
      {"round(2.5)", "integer 2"},
      {"round(3.5)", "integer 4"},
      {"round(-2.5)", "integer -2"},
      {"round(-0.75)", "integer -1"},
  });
  // Only x and z wrap; the 700 in y and the 9 in w pass through.
  expectVec("wrap4f(make4f(300, 700, -300, 9))", make_vec4(-212, 700, 212, 9), 0);
  // Angles are fractions of a full turn, so 0.25 is 90 degrees.
  expectVec("make_dir_xz(0.25)", make_vec4(0, 0, 1, 0), 1e-6f);
  expectVec("make_dir_xy(0.5)", make_vec4(-1, 0, 0, 0), 1e-6f);
  expectVec("make_dir_2d(make4f(1, 0, 0, 0), make4f(0, 0, 2, 0), 0.125)", make_vec4(0.70710678f, 0, 1.4142136f, 0),
            1e-6f);
  Matrix44 saved = cur_view_itm;
  // The camera's position is row 3. A point moves to its copy nearest the camera: x = 2 becomes
  // 514, which is 14 from 500, and z = 300 becomes -212, because 300 is 290 away from 10.
  cur_view_itm.r[3] = make_vec4(500, 3, 10, 1);
  expectVec("wrap_camera_point(make4f(2, 7, 300, 1))", make_vec4(514, 7, -212, 1), 0);
  expectVec("wrap_camera_point(make4f(300, 7, 500, 1))", make_vec4(300, 7, -12, 1), 0);
  cur_view_itm = saved;
}

TEST_F(CommonApiTest, RandomDrawsFollowTheGlobalGenerator) {
  ASSERT_TRUE(runQuiet("set_rnd_seed(7);"));
  // Follows the script's generator in step. Each expectation takes one number, so the order of the
  // lines matters, and the final comparison of states shows that no function drew more or fewer.
  uint64_t state = 7;
  auto next = [&] { return RndGen::next32(state); };
  EXPECT_EQ(intOf("hmrnd()"), int(next() & 511));
  EXPECT_EQ(intOf("irnd()"), int(next() & 0x7FFFFFFF));
  // 23 random bits under the exponent of 1.0 give a float in [1, 2), so the result lies in [0, 1).
  // The next line uses the exponent of 2.0, and [2, 4) minus 3 gives [-1, 1).
  EXPECT_EQ(floatOf("frnd()"), std::bit_cast<float>(0x3F800000u | (next() & 0x7FFFFF)) - 1.0f);
  EXPECT_EQ(floatOf("srnd()"), std::bit_cast<float>(0x40000000u | (next() & 0x7FFFFF)) - 3.0f);
  EXPECT_EQ(floatOf("hmfrnd()"), (std::bit_cast<float>(0x3F800000u | (next() & 0x7FFFFF)) - 1.0f) * 512);
  EXPECT_EQ(floatOf("hmsrnd()"), (std::bit_cast<float>(0x40000000u | (next() & 0x7FFFFF)) - 3.0f) * 256);
  EXPECT_EQ(floatOf("rndf(2, 4)"), 2 + 2 * (std::bit_cast<float>(0x3F800000u | (next() & 0x7FFFFF)) - 1.0f));
  // Both ends are included, so there are 1000 + 3 + 1 = 1004 values. The 64-bit product shifted
  // down by 32 picks 0 to 1003. Swapped ends give the same range.
  EXPECT_EQ(intOf("rndi(-3, 1000)"), int(-3 + ((uint64_t(next()) * 1004) >> 32)));
  EXPECT_EQ(intOf("rndi(1000, -3)"), int(-3 + ((uint64_t(next()) * 1004) >> 32)));
  EXPECT_EQ(game_rnd_seed.load(), state);

  std::string draws = "local a = []; for (local i = 0; i < 8; i++) a.append(irnd()); return a;";
  ASSERT_TRUE(runQuiet("set_rnd_seed(0); ::zero <- []; for (local i = 0; i < 8; i++) zero.append(irnd());"
                       "set_rnd_seed(1); ::one <- []; for (local i = 0; i < 8; i++) one.append(irnd());"));
  // Seed 0 must give the same sequence as seed 1.
  EXPECT_EQ(show("zero.reduce(@(a, b) a + \",\" + b)"), show("one.reduce(@(a, b) a + \",\" + b)"));
  ASSERT_TRUE(runQuiet("randomize_rnd_seed();"));
  EXPECT_NE(game_rnd_seed.load(), 0u);
}

TEST_F(CommonApiTest, RandomRangesCoverTheirValues) {
  ASSERT_TRUE(runQuiet("set_rnd_seed(99);"));
  std::set<int> fives, small;
  int negative = 0, positive = 0;
  for (int i = 0; i < 400; i++) {
    fives.insert(intOf("rndi(5, 5)"));
    small.insert(intOf("rndi(10, 1)"));
    // This range holds 2^32 values, a count that does not fit in 32 bits. About 200 of the 400
    // draws should fall on either side of zero, so 100 is a loose bound.
    int full = intOf("rndi(-2147483648, 2147483647)");
    (full < 0 ? negative : positive)++;
  }
  EXPECT_EQ(fives, std::set<int>{5});
  EXPECT_EQ(small, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_GT(negative, 100);
  EXPECT_GT(positive, 100);
}

TEST_F(CommonApiTest, LandQueriesBeforeAWorldReadFlatDryLand) {
  expectShown((ShowCase[]){
      {"get_land_height(100.25, -3.5)", "float 0"},
      {"get_surface_height(7, 1e6)", "float 0"},
      {"get_land_change(-5, 9)", "float 0"},
  });
  expectVec("calc_land_norm(3, 3)", make_vec4(0, 1, 0, 0), 1e-3f);
}

// Cell (x, z) holds x + 1000 z; the target is 2 above it; (7, 9) holds water.
class TerrainScriptTest : public CommonApiTest {
 protected:
  std::vector<float> land = std::vector<float>(HMAP_CELLS), target = std::vector<float>(HMAP_CELLS);
  std::vector<HeightmapData::Water> water = std::vector<HeightmapData::Water>(HMAP_CELLS);
  // These initialisers run when the fixture is constructed, before SetUp redirects the pointers.
  float* savedLand = HeightmapData::hmap;
  float* savedTarget = HeightmapData::target_hmap;
  HeightmapData::Water (*savedWater)[HMAP_SIZE] = HeightmapData::water;

  void SetUp() override {
    CommonApiTest::SetUp();
    for (int z = 0; z < HMAP_SIZE; z++)
      for (int x = 0; x < HMAP_SIZE; x++) {
        land[hmap_index(x, z)] = float(x + 1000 * z);
        target[hmap_index(x, z)] = float(x + 1000 * z + 2);
      }
    // The low 24 bits hold a signed level in steps of 1/8192, so this one reads as -3. The bits
    // above them are set as well and must not leak into the level.
    water[hmap_index(7, 9)].word = 0x12000000 | (uint32_t(-8192 * 3) & 0xFFFFFF);
    HeightmapData::hmap = land.data();
    HeightmapData::target_hmap = target.data();
    HeightmapData::water = reinterpret_cast<HeightmapData::Water(*)[HMAP_SIZE]>(water.data());
  }
  void TearDown() override {
    // The pointers go back before the fixture's vectors are destroyed, so later tests do not read
    // freed memory.
    HeightmapData::hmap = savedLand;
    HeightmapData::target_hmap = savedTarget;
    HeightmapData::water = savedWater;
    CommonApiTest::TearDown();
  }
};

TEST_F(TerrainScriptTest, QueriesSampleTheNewestGrids) {
  // Samples blend neighbouring cells and wrap at the edges: x = -0.5 lies between cells 511 and 0,
  // giving 255.5. The surface is the land height minus the water value, so (7, 9) gives 9007 + 3 =
  // 9010. At z = 9.5 the water is half as deep, giving 9507 + 1.5 = 9508.5.
  expectShown((ShowCase[]){
      {"get_land_height(515.5, 7) == get_land_height(3.5, 7)", "bool true"},
      {"get_land_height(3.5, 7)", "float 7003.5"},
      {"get_land_height(-0.5, 0)", "float 255.5"},
      {"get_land_height_at(make4f(-0.5, 99, 1, 0))", "float 1255.5"},
      {"get_water(7, 9)", "float -3"},
      {"get_water_at(make4f(7.5, 0, 9, 0))", "float -1.5"},
      {"get_surface_height(7, 9)", "float 9010"},
      {"get_surface_height_at(make4f(7, 0, 9.5, 0))", "float 9508.5"},
      {"get_land_change(-1, 512)", "float 2"},
      {"get_land_change_at(make4f(510.6, 0, -0.4, 0))", "float 2"},
  });
  // Only y is replaced, by 2 + 3 * 1000; the w of 7 is kept.
  expectVec("get_land_pos_at(make4f(2, 5, 3, 7))", make_vec4(2, 3002, 3, 7), 0);
  // heights rise by 1 along x and 1000 along z
  float n[4] = {-1, 1, -1000, 0};
  // The expected normal is (-slope x, 1, -slope z) scaled to unit length.
  float len = sqrtf(1 + 1 + 1000 * 1000);
  float e[4] = {n[0] / len, n[1] / len, n[2] / len, 0};
  expect_lanes(vecOf("calc_land_norm(3.7, 4.2)"), e, 1e-3f, "norm");
  expect_lanes(vecOf("calc_land_norm_at(make4f(3.7, 0, 4.2, 0))"), e, 1e-3f, "norm at");
    std::fill(land.begin(), land.end(), 5.0f);
  float flat[4] = {0, 1, 0, 0};
  // Samples across the seam between the last and first cells.
  expect_lanes(vecOf("calc_land_norm(-0.5, -0.5)"), flat, 1e-3f, "flat");
  EXPECT_THAT(error("get_land_height(\"a\", 1);"), IsNativeException());
}

TEST_F(CommonApiTest, RealPathOfVirtualFiles) {
  writeFile("here.nut", "");
  EXPECT_EQ(show("get_real_path(\"here.nut\")"), "string " + (dir / "here.nut").string());
  // A missing file gives an empty string, not a script error.
  EXPECT_EQ(show("get_real_path(\"none/there.nut\")"), "string ");
}

TEST_F(CommonApiTest, DebugHookReceivesCallsAndReturns) {
  // Line events are left out. The two call and return pairs come from the first two calls of f: 42
  // is no function and leaves the earlier hook in place, while null removes it.
  ASSERT_TRUE(runQuiet(
      "::events <- [];"
      "function f() { return 1; }"
      "set_debug_hook(function(type, src, line, name) { if (type != 'l') events.append(type.tochar() + name); });"
      "f();"
      "set_debug_hook(42);"
      "f();"
      "set_debug_hook(null);"
      "f();"));
  EXPECT_EQ(show("events.reduce(@(a, b) a + \" \" + b)"), "string cf rf cf rf");
}

TEST_F(CommonApiTest, ProfilerLogsReturnsIndentedByDepth) {
  writeFile("prof.nut",
            "function inner() { return 1; }\n"
            "function outer() { inner(); return 2; }\n"
            "function run() { start_profiling(0); outer(); }\n"
            "run(); stop_profiling();\n"
            "function slow() { start_profiling(1000000); outer(); stop_profiling(); }\n"
            "slow();\n");
  ASSERT_TRUE(sqbind::do_file(vm, "prof.nut"));
  std::string path = (dir / "prof.nut").string();
  std::string log = logged();
  // Escapes dots and parentheses, so that the path matches literally inside the patterns below.
  std::string quoted = std::regex_replace(path, std::regex("[.()]"), "\\$&");
  EXPECT_THAT(log, ContainsRegex("\\|   " + quoted + "\\(1\\) inner : [0-9]+ ms\n"));
  EXPECT_THAT(log, ContainsRegex("\\| " + quoted + "\\(2\\) outer : [0-9]+ ms\n"));
  // Entries are written on return, so the inner function comes first although it is indented
  // deeper.
  EXPECT_LT(log.find("inner : "), log.find("outer : "));
  EXPECT_THAT(log, HasSubstr("| " + path + "(3): ERROR: profiler stack is empty when returning from run\n"));
  EXPECT_EQ(log.find("inner", log.find("run\n")), std::string::npos) << "the slow threshold logs nothing";
  EXPECT_GE(script_profile_stack.cap, 1000);
}

TEST_F(CommonApiTest, CrashArrivesAsAScriptError) {
  SKIP_UNDER_SANITIZERS();
  // Must be installed on the thread that runs the script, before crash() is called.
  set_except_report_handler();
  EXPECT_THAT(error("crash();"), IsNativeException());
  EXPECT_THAT(logged(), ContainsRegex("!!! crash\\(\\) called !!!\n(.*\n)*.*attempt to read memory at 0+\n"));
  // The VM must still run scripts after the fault.
  EXPECT_EQ(show("1 + 1"), "integer 2");
}

// A thread without the crash report handler's stack gets a script error and no fault.
TEST_F(CommonApiTest, CrashWithoutTheHandlerIsRefused) {
  SKIP_UNDER_SANITIZERS();
  std::string err;
  // The new thread never installs the handler. Joining at once means only one thread uses the VM
  // at a time and err is complete before it is read.
  std::thread([&] { err = error("crash();"); }).join();
  EXPECT_THAT(err, IsNativeException());
  EXPECT_THAT(logged(), HasSubstr("!!! crash() called !!!"));
}

}  // namespace
