// What a world VM holds after init_world_script: every terrain and mask native
// as a native closure of the root table and every constant of the const table
// with its value, as the world script relies on them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "worldFixture.h"

namespace {

// Checks the script interface of a world VM opened on the plain mode against two tables of
// expectations. Names of natives are looked up in the root table and constants in the const table,
// both through one helper that leaves the found value on the VM stack for the caller to inspect
// and pop. The remaining tests use the interface from scripts: one compiles constants into
// expressions, the other builds a curve and evaluates it. A native or constant that is renamed, or
// a constant whose value changes, has to be changed here as well.
const char* const native_names[] = {
    // terrain natives
    "place_building", "add_fast_noise", "add_simplex_noise", "gen_fault", "gen_crater", "gen_droplet_erosion",
    "add_voronoi_hills", "gen_voronoi_faults", "recenter_hmap", "set_sun_dir", "set_sky_name", "flatten_circle",
    "get_average_circle_height", "calc_ground_plane_in_ellipse", "add_grass_by_slope", "apply_geo_skeleton",
    "carve_lake", "add_lake_fluid", "mark_rect", "mark_circle", "mark_water", "test_rect_mark",
    "test_circle_mark", "reseed_noise", "noise1", "fractal_noise1", "tiled_noise2", "tiled_fractal_noise2",
    "get_noise_hash1", "get_noise_hash2", "set_player_pos", "get_player_pos", "play_sound_event",
    "play_sound_event_at", "get_assigned_button_name", "show_progress", "debug_object",
    // mask functions
    "apply_height_mask", "apply_minmax_height_masks", "apply_water_mask", "repaint_land", "recolor_by_height",
    "recolor_land4", "make_map_index", "map_index_x", "map_index_z", "make_skeleton_map", "fast_skeleton_map",
    // animation curves
    "create_smooth_curve", "get_scalar_curve", "save_curve_file",
};

using ConstValue = std::variant<int, float, std::string>;

// The alternative held by the variant also states the script type expected, so 0 and 0.0f are
// different expectations.
struct Constant {
  const char* name;
  ConstValue value;
};

// Some values depend on each other and must change together: 512 is 1 << 9, MARK_PLACEMENT is 1 |
// 2 | 4 and leaves out MARK_WATER, and 20 updates a second make a step of 50 ms or 0.05 s.
const Constant constants[] = {
    {"HMAP_SIZE", 512},      {"HMAP_SIZE_SHIFT", 9},   {"MARK_OBJ", 1},         {"MARK_PLACE", 2},
    {"MARK_HOUSE", 4},       {"MARK_WATER", 8},        {"MARK_PLACEMENT", 7},   {"DEMO", 0},
    {"MOVE_STATIC", 0},      {"MOVE_SURFACE", 1},      {"MOVE_FLOAT", 2},       {"MOVE_FLY", 3},
    {"COLL_PLAYER", 1},      {"COLL_ACTOR", 2},        {"COLL_MISSILE", 4},     {"COLL_FOLIAGE", 8},
    {"COLL_MANA", 16},       {"B_forward", 0},         {"B_back", 1},           {"B_left", 2},
    {"B_right", 3},          {"B_up", 4},              {"B_down", 5},           {"B_turbo", 6},
    {"B_lspell", 7},         {"B_rspell", 8},          {"B_map", 9},            {"B_spells", 10},
    {"B_devcam", 11},        {"B_editcam", 12},        {"B_tile_tool", 13},     {"B_ht_tool", 14},
    {"B_sel_tool", 15},      {"B_paste_tool", 16},     {"B_x_mirror", 17},      {"B_z_mirror", 18},
    {"B_sel_tile", 19},      {"B_sel_tex", 20},        {"B_pick_tile", 21},     {"B_flip", 22},
    {"B_rotate", 23},        {"B_save", 24},           {"B_load", 25},          {"B_new", 26},
    {"B_test", 27},          {"B_undo", 28},           {"B_redo", 29},          {"B_sel_all", 30},
    {"B_invert", 31},        {"B_similar", 32},        {"B_flatten", 33},       {"B_copy", 34},
    {"B_move_sun", 35},      {"UPDATE_RATE", 20},      {"TIME_STEP_MS", 50},    {"TIME_STEP", 0.05f},
    {"SLOW_UPDATE_STEP", 0.5f}, {"OOB_DEFAULT", 0},      {"OOB_CONST", 1},        {"OOB_REPEAT", 2},
    {"game_mode_id", std::string("test")},
};

class RegistrationTest : public WorldScriptTest {
 protected:
  // The value of table[name] pushed; false when absent.
  bool pushSlot(bool constTable, const char* name) {
    // On success the stack grows by exactly one value, which the caller must pop; on failure it is
    // left as it was.
    if (constTable) sq_pushconsttable(vm());
    else sq_pushroottable(vm());
    sq_pushstring(vm(), name, -1);
    // The raw get ignores delegates, so only a slot of the table itself counts. It takes the key
    // off the stack either way, and on success puts the value above the table.
    if (SQ_FAILED(sq_rawget(vm(), -2))) {
      sq_poptop(vm());
      return false;
    }
    // Takes the table out from under the value, so that the value alone remains.
    sq_remove(vm(), -2);
    return true;
  }
};

TEST_F(RegistrationTest, EveryNativeIsANativeClosure) {
  openMode(plain_info);
  for (const char* name : native_names) {
    // This has to stop the test: with the name absent nothing was pushed, and the lines below
    // would read and pop a slot that is not theirs.
    ASSERT_TRUE(pushSlot(false, name)) << name;
    // A function written in script has another type, OT_CLOSURE, so a script definition under the
    // same name would not pass.
    EXPECT_EQ(sq_gettype(vm(), -1), OT_NATIVECLOSURE) << name;
    sq_poptop(vm());
  }
}

TEST_F(RegistrationTest, EveryConstantHasItsValueInTheConstTable) {
  openMode(plain_info);
  for (const Constant& c : constants) {
    ASSERT_TRUE(pushSlot(true, c.name)) << c.name;
    if (auto* i = std::get_if<int>(&c.value)) {
      // The type is checked apart from the value, since a float slot of equal value could pass the
      // comparison after conversion.
      EXPECT_EQ(sq_gettype(vm(), -1), OT_INTEGER) << c.name;
      EXPECT_EQ(sqbind::get<int>(vm(), -1), *i) << c.name;
    } else if (auto* f = std::get_if<float>(&c.value)) {
      EXPECT_EQ(sq_gettype(vm(), -1), OT_FLOAT) << c.name;
      // Exact equality is right here: the value is stored and read back with no arithmetic in
      // between.
      EXPECT_EQ(sqbind::get<float>(vm(), -1), *f) << c.name;
    } else {
      EXPECT_STREQ(sqbind::get<const char*>(vm(), -1), std::get<std::string>(c.value).c_str()) << c.name;
    }
    sq_poptop(vm());
  }
}

TEST_F(RegistrationTest, ScriptsCompiledAfterRegistrationSeeTheConstants) {
  // Squirrel resolves constants while it compiles, so this source works only if they were
  // registered before it was compiled. The results go into root slots, where the later evals find
  // them; folded is 512 * 50 + 35 = 25635.
  openMode(plain_info + std::string("folded <- HMAP_SIZE * TIME_STEP_MS + B_move_sun\nmode <- game_mode_id\n"));
  EXPECT_EQ(eval<int>("folded"), 512 * 50 + 35);
  EXPECT_STREQ(eval<const char*>("mode"), "test");
  EXPECT_EQ(errorBar(), "");
}

// A curve built by the world script evaluates in it; eval takes the mode as its
// second argument, and the glue has no optional arguments: a call without the
// mode reads null for it and fails like any other conversion.
TEST_F(RegistrationTest, AWorldScriptBuildsAndEvaluatesASmoothCurve) {
  openMode(plain_info + std::string("c <- create_smooth_curve(\"anim/world.anim\", \"line\", [0, 0, 1, 1, 1, 1])\n"));
  // The cases below all need the curve, so a mode that failed to open ends the test here.
  ASSERT_EQ(errorBar(), "");
  struct Case {
    const char* call;
    float value;
  };
  // The curve rises from 0 at 0 to 1 at 1. Position 1.25 lies past its end: OOB_CONST holds the
  // last value, 1, while OOB_REPEAT wraps to 0.25. The last case fetches the curve by file and
  // name and passes OOB_DEFAULT as its plain value, 0.
  const Case cases[] = {
      {"c.eval(0.5, OOB_DEFAULT)", 0.5f}, {"c.eval(1.25, OOB_CONST)", 1.0f},
      {"c.eval(1.25, OOB_REPEAT)", 0.25f}, {"get_scalar_curve(\"anim/world.anim\", \"line\").eval(0.5, 0)", 0.5f},
  };
  for (const Case& k : cases) EXPECT_FLOAT_EQ(eval<float>(k.call), k.value) << k.call;
  std::string error;
  run("return c.eval(0.5)", &error);
  EXPECT_THAT(error, testing::StartsWith("Exception in native function"));
}

}  // namespace
