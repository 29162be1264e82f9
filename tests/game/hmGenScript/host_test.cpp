// Switching gameplay mode, the mode's description values, the palettes file,
// the hooks and their wrappers' fallbacks, and closing.
#include <gtest/gtest.h>

#include "worldFixture.h"
#include "worldScriptHooks.h"
#include "universe.h"
#include "worldScriptVm.h"
#include "textCount.h"

namespace {

// A description script and the globals it must leave. saves is the opposite of the script's
// noSavedGame, so it is true when the key is absent.
struct ModeInfoCase {
  const char* info;
  bool universe, saves;
  float leaveTime;
};

class ModeInfoTest : public WorldScriptTest, public testing::WithParamInterface<ModeInfoCase> {};

TEST_P(ModeInfoTest, ReadsOnlyThePresentKeys) {
  const ModeInfoCase& c = GetParam();
  openMode(c.info);
  EXPECT_EQ(game_mode_has_universe, c.universe);
  EXPECT_EQ(game_mode_has_saves, c.saves);
  EXPECT_EQ(world_sim_after_leave_time, c.leaveTime);
  EXPECT_STREQ(game_mode_id, "test");
}

// The first case has no keys and gives the defaults. The last gives the time as the integer 3,
// which must arrive as 3.0, and a noSavedGame of false, which must act like an absent one.
INSTANTIATE_TEST_SUITE_P(
    Keys, ModeInfoTest,
    testing::Values(ModeInfoCase{"game_mode_info <- {}", false, true, 0.0f},
                    ModeInfoCase{"game_mode_info <- { hasUniverse = true, sortOrder = 2 }", true, true, 0.0f},
                    ModeInfoCase{"game_mode_info <- { noSavedGame = true, worldSimAfterLeaveTime = 2.5 }", false,
                                 false, 2.5f},
                    ModeInfoCase{"game_mode_info <- { noSavedGame = false, worldSimAfterLeaveTime = 3 }", false, true,
                                 3.0f}));

TEST_F(WorldScriptTest, WithoutModeInfoTheValuesStayResetAndTheLoadErrorShows) {
  // Sets the universe flag first, so that the second script shows it being reset and not merely
  // never set.
  openMode("game_mode_info <- { hasUniverse = true }");
  openMode("function enter_world() {}");
  EXPECT_FALSE(game_mode_has_universe);
  // False here, though an empty description gives true: the default for an absent noSavedGame
  // applies only once a description table has been read.
  EXPECT_FALSE(game_mode_has_saves);
  EXPECT_EQ(world_sim_after_leave_time, 0.0f);
  // rfind with position 0 finds the text only at the very start, so this asks whether the bar
  // begins with it.
  EXPECT_EQ(errorBar().rfind("Error in world gen script:\n", 0), 0u) << errorBar();
  EXPECT_NE(logged().find("getGlobal 'game_mode_info' failed"), std::string::npos);
  // The hooks were fetched before the description was read.
  EXPECT_FALSE(world_script_hooks.enter_world.isNull());
}

TEST_F(WorldScriptTest, AFailedRunLeavesEveryHookNullAndTheVmOpen) {
  // Gives both hooks a value, so that the nulls below show that the failed run cleared them.
  openMode(std::string(plain_info) + "function enter_world() {}\nfunction get_world_tooltip(w) { return 1 }");
  ASSERT_FALSE(world_script_hooks.enter_world.isNull());
  // enter_world is defined before the throw, yet must not be fetched: a script that stopped half
  // way provides no hooks.
  openMode("function enter_world() {}\nthrow \"broken\"");
  EXPECT_TRUE(world_script_hooks.enter_world.isNull());
  EXPECT_TRUE(world_script_hooks.get_world_tooltip.isNull());
  EXPECT_EQ(errorBar(), "Error in world gen script:\ngen/main.nut(2): broken");
  EXPECT_NE(get_world_script_vm(), nullptr);
  EXPECT_STREQ(game_mode_id, "test");
  EXPECT_NE(logged().find("--- switched to gameplay mode <test>"), std::string::npos);
}

// An included file that fails does not stop the script, and its error shows
// with its file and line, as the main file's own does. Either stands: a later
// error of the script, which it often causes (the game's info a skipped file
// did not define, a hook calling what it did not define), is logged, and a new
// screen's clearing of the bar keeps it. Without one a hook's error stands.
TEST_F(WorldScriptTest, AnIncludedFileThatFailsShowsWithItsLineAndTheScriptGoesOn) {
  const std::string info = "game_mode_info <- { title = \"T\" }\n";
  const std::string includer = "include(\"gen/mod.nut\")\nfunction enter_world() { mod_fn() }\n";
  struct Case {
    std::string main, included;  // "gen/main.nut", "gen/mod.nut"
    const char* shown;
    bool loaded;  // the mode's description read
    bool ran;     // the main file's hooks fetched
    const char* later;  // after the game's info and the enter_world hook
  } cases[] = {
      {includer, info + "local = 3", "Error in world gen script:\ngen/mod.nut(2,8): error: expected 'IDENTIFIER'",
       false, true, nullptr},
      {includer, info + "throw \"mod broken\"", "Error in world gen script:\ngen/mod.nut(2): mod broken", true, true,
       nullptr},
      {includer + "function (", info, "Error in world gen script:\ngen/main.nut(3,11): error: expected 'IDENTIFIER'",
       false, false, nullptr},
      {includer, info, "", true, true, "Error in enter_world script:\nSqFunc<> call failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    writeFile("gen/mod.nut", c.included);
    openMode(c.main);
    EXPECT_EQ(errorBar(), c.shown);
    EXPECT_EQ(world_script_hooks.enter_world.isNull(), !c.ran);
    EXPECT_EQ(world_script_load_pending, !c.loaded);
    // enter_world calls mod_fn, which none of the included files defines, so the hook fails
    // wherever it was fetched. That error may reach the bar only in the last case, where the load
    // left none.
    make_new_game_info();
    enter_world();
    EXPECT_EQ(errorBar(), c.later ? c.later : c.shown);
    // Puts another text on the bar; clearing it must bring back the standing error, not an empty
    // bar.
    set_error_message("an older screen's error");
    clear_error_bar();
    EXPECT_EQ(errorBar(), c.later ? c.later : c.shown);
    set_error_message(nullptr);
  }
}

// A hook's error stands on the bar, each clearing of it (a save's, a new
// screen's) showing it again, logged once, with a save's refusal under it
// until the refusal is forgotten; a newer hook error replaces both, and a new
// load of the script ends them.
TEST_F(WorldScriptTest, AHooksErrorStandsWithASavesRefusalUntilANewerOneOrALoad) {
  openMode(std::string(plain_info) + "function enter_world() { throw \"in\" }\nfunction exit_world() { throw \"out\" }");
  // The bar names the hook with a general text; the thrown value itself is not part of it.
  const std::string in = "Error in enter_world script:\nSqFunc<> call failed";
  const std::string refused = "Nothing was saved: a test.";
  enter_world();
  // An ordinary message covers the hook's error only until the bar is cleared.
  set_error_message("a save's own error");
  clear_error_bar();
  EXPECT_EQ(errorBar(), in);
  // Shown twice, so that the count below proves that a repeated refusal is neither logged again
  // nor added to the bar a second time.
  for (int twice = 0; twice < 2; twice++) show_save_refusal(refused.c_str());
  clear_error_bar();
  EXPECT_EQ(errorBar(), in + "\n" + refused);
  EXPECT_EQ(count_of(logged(), "ERROR MESSAGE SET: " + in + "\n" + refused + "\n"), 1);
  // Takes away only the refusal; the hook's error above it must stay.
  forget_save_refusal();
  clear_error_bar();
  EXPECT_EQ(errorBar(), in);
  // Puts the refusal back, so that exit_world's error has both an older error and a refusal to
  // replace.
  show_save_refusal(refused.c_str());
  exit_world();
  clear_error_bar();
  EXPECT_EQ(errorBar(), "Error in exit_world script:\nSqFunc<> call failed");
  // Loading a script again drops the standing error, so clearing the bar now leaves it empty.
  openMode(plain_info);
  clear_error_bar();
  EXPECT_EQ(errorBar(), "");
}

TEST_F(WorldScriptTest, CloseClearsTheModeAndTheVm) {
  openMode("game_mode_info <- { hasUniverse = true, worldSimAfterLeaveTime = 1 }\nfunction do_imgui(p) {}");
  // These values must differ from the closed state first, or the checks after the close would
  // prove nothing.
  ASSERT_TRUE(game_mode_has_universe);
  close_world_script();
  EXPECT_STREQ(game_mode_id, "");
  EXPECT_FALSE(game_mode_has_universe);
  EXPECT_FALSE(game_mode_has_saves);
  EXPECT_EQ(world_sim_after_leave_time, 0.0f);
  EXPECT_EQ(get_world_script_vm(), nullptr);
  // The hook belonged to the VM that has just been closed, so it may not be left set.
  EXPECT_TRUE(world_script_hooks.do_imgui.isNull());
}

TEST_F(WorldScriptTest, WrappersWithoutHooks) {
  openMode(plain_info);
  // A missing spawn hook is no error: the caller gets null and the bar stays empty, unlike with
  // the wrappers that follow.
  EXPECT_EQ(spawn_named_object("tree"), nullptr);
  EXPECT_EQ(errorBar(), "");
  EXPECT_TRUE(get_world_tooltip(sqbind::SqObject()).isNull());
  EXPECT_EQ(errorBar(), "Error in world script:\nNo 'get_world_tooltip' function in script");
  // A wrapper that reports its missing hook, with the script function's name as the bar must show
  // it. That name can differ from the wrapper's: set_world_pal_color looks for set_pal_color. Each
  // call's message replaces the one before, so the bar needs no clearing inside the loop.
  struct Required {
    std::function<void()> call;
    const char* hook;
  } required[] = {
      {[] { get_world_ctx_menu(sqbind::SqObject()); }, "get_world_ctx_menu"},
      {[] { get_savegame_globals(); }, "get_savegame_globals"},
      {[] { EXPECT_EQ(get_cur_pal_color("sky").u, 0xFFFF00FFu); }, "get_cur_pal_color"},
      {[] { set_world_pal_color("sky", 1); }, "set_pal_color"},
  };
  for (const Required& r : required) {
    r.call();
    EXPECT_EQ(errorBar(), std::string("Error in world script:\nNo '") + r.hook + "' function in script");
  }
  // Empties the bar of the last required hook's error; the two calls below must add none, as their
  // hooks may be absent.
  set_error_message(nullptr);
  world_script_imgui(0);
  activate_current_world();
  EXPECT_EQ(errorBar(), "");
}

TEST_F(WorldScriptTest, WrappersCallTheirHooks) {
  openMode(std::string(plain_info) + R"(
    calls <- []
    function get_world_tooltip(w) { return "tip " + w }
    function get_cur_pal_color(name) { return name == "vec" ? make4f(1, 0.5, 0, 2) : 0x11223344 }
    function set_pal_color(name, c) { calls.append(name + "=" + c) }
    function do_imgui(place) { calls.append("imgui " + place) }
    function spawn_named_object(name, t) { calls.append(name + " " + typeof t); return null }
    function get_savegame_globals() { return { a = 1 } }
  )");
  EXPECT_STREQ(get_world_tooltip(sqbind::toObject(vm(), 7)).toString(), "tip 7");
  EXPECT_EQ(get_cur_pal_color("int").u, 0x11223344u);
  // The vector holds red, green, blue and alpha as fractions: 1 gives FF, 0.5 gives 80 and 0 gives
  // 00, while the alpha of 2 is cut to 1 and gives FF.
  EXPECT_EQ(get_cur_pal_color("vec").u, 0xFFFF8000u);
  set_world_pal_color("sky", 0xFF000001u);
  world_script_imgui(3);
  // The hook returns null, which is a valid answer: no object, and no error on the bar.
  EXPECT_EQ(spawn_named_object("rock"), nullptr);
  EXPECT_EQ(get_savegame_globals().getSlot<int>("a"), 1);
  EXPECT_EQ(errorBar(), "");
  EXPECT_EQ(eval<int>("calls.len()"), 3);
  // The colour reaches the script as a signed 32-bit integer: 0xFF000001 is 4278190081, and less
  // 4294967296 that is -16777215.
  EXPECT_STREQ(eval<const char*>("calls[0]"), "sky=-16777215");
  EXPECT_STREQ(eval<const char*>("calls[1]"), "imgui 3");
  // The caller gave only a name, yet the hook's second argument must be a table.
  EXPECT_STREQ(eval<const char*>("calls[2]"), "rock table");
}

TEST_F(WorldScriptTest, WrapperErrorsGiveTheirFallbacks) {
  openMode(std::string(plain_info) + R"(
    function get_cur_pal_color(name) { return "red" }
    function spawn_named_object(name, t) { return t }
    function get_world_ctx_menu(w) { throw "no menu" }
  )");
  // A text is neither an integer nor a vector, so the wrapper reports it and gives the same
  // magenta as for a missing hook.
  EXPECT_EQ(get_cur_pal_color("x").u, 0xFFFF00FFu);
  EXPECT_EQ(errorBar().rfind("Error in world script:\n", 0), 0u);
  set_error_message(nullptr);
  // The hook hands back its table argument, which is not an object instance, so the conversion
  // fails and the result is null.
  EXPECT_EQ(spawn_named_object("x"), nullptr);
  EXPECT_EQ(errorBar(), "Error in world script:\ngetInst: invalid argument type");
  EXPECT_TRUE(get_world_ctx_menu(sqbind::SqObject()).isNull());
  EXPECT_EQ(errorBar(), "Error in world script:\nSqFunc<> call failed");
}

// A stack overflow is reported like any script error: on the error bar, and in
// the log with the call stack, while the script starts and from a hook.
TEST_F(WorldScriptTest, AnEndlessRecursionShowsAndLogsItsStackOverflow) {
  // The addition after the inner call keeps it from being a tail call, which Squirrel would run
  // without growing the stack.
  const std::string recursion = "function f(n) { return 1 + f(n + 1) }\n";
  openMode(recursion + "f(0)");
  EXPECT_EQ(errorBar(), "Error in world gen script:\ngen/main.nut(1): stack overflow");
  EXPECT_NE(logged().find("): ERROR: stack overflow (in f())"), std::string::npos);
  openMode(std::string(plain_info) + recursion + "function do_imgui(place) { f(place) }");
  set_error_message(nullptr);
  // The load before this has logged the same text, so the log is emptied for the search below to
  // find only the hook's overflow.
  clearLog();
  world_script_imgui(0);
  EXPECT_EQ(errorBar(), "Error in world script:\nSqFunc<> call failed");
  EXPECT_NE(logged().find("): ERROR: stack overflow (in f())"), std::string::npos);
}

// The developer tools call do_imgui every frame: a mistake in it is logged and
// shown once, and again after the script ran anew.
TEST_F(WorldScriptTest, AnImguiErrorRepeatedEveryFrameIsLoggedAndShownOnce) {
  openMode(std::string(plain_info) + "function do_imgui(place) { throw \"boom\" }");
  clearLog();
  for (int i = 0; i < 3; i++) world_script_imgui(0);
  EXPECT_EQ(errorBar(), "Error in world script:\nSqFunc<> call failed");
  // With the bar emptied, a fourth failing call must leave it empty: the same error is not put up
  // again.
  set_error_message(nullptr);
  world_script_imgui(0);
  EXPECT_EQ(errorBar(), "");
  EXPECT_EQ(count_of(logged(), "ERROR: boom"), 1) << logged();
  EXPECT_EQ(count_of(logged(), "ERROR MESSAGE SET"), 1) << logged();
  // Fetching the hooks anew makes the wrapper forget the error it has already shown, so the next
  // failure counts as new.
  fetch_world_script_hooks();
  world_script_imgui(0);
  EXPECT_EQ(errorBar(), "Error in world script:\nSqFunc<> call failed");
  // Four calls failed before the fetch: one was logged in full, and the other three are only
  // counted.
  EXPECT_NE(logged().find("world script do_imgui(0): the last error repeated 3 more times"), std::string::npos);
  EXPECT_EQ(count_of(logged(), "ERROR: boom"), 2);
}

TEST_F(WorldScriptTest, ScriptBoolsAndBoolFuncs) {
  openMode(std::string(plain_info) + "flag <- true\nfunction yes() { return true }\nfunction bad() { throw 1 }");
  EXPECT_EQ(get_world_script_bool("flag", 0), 1);
  // The second argument comes back when the global is missing. 7 can't be mistaken for a script's
  // 0 or 1, and the miss is reported on the bar too.
  EXPECT_EQ(get_world_script_bool("missing", 7), 7);
  EXPECT_EQ(errorBar().rfind("Error in world script:\n", 0), 0u);
  // none is never bound to a function, so calling it must give the default passed with it. Its
  // default is true, which tells the fallback from a plain false.
  sqbind::SqFunc<bool> yes, bad, none;
  yes.set(vm(), "yes");
  bad.set(vm(), "bad");
  EXPECT_TRUE(call_bool_func(yes, false));
  EXPECT_FALSE(call_bool_func(bad, false));
  EXPECT_TRUE(call_bool_func(none, true));
}

TEST_F(WorldScriptTest, UniverseGenerationFillsTheGameInfo) {
  // One empty table is enough to count as a world.
  openMode("game_mode_info <- { title = \"Deep\" }\nfunction generate_universe() { return { worlds = [{}] } }");
  EXPECT_TRUE(generate_universe());
  EXPECT_EQ(errorBar(), "");
  ASSERT_TRUE(cur_game_info.isTable());
  std::string name = cur_game_info.getSlot<const char*>("name");
  EXPECT_EQ(name.rfind("Deep, started ", 0), 0u) << name;
  // The last 11 characters are the version part. The start time between it and the title changes
  // with each run and is not compared. The version is written out here, so this text must change
  // along with the game's.
  EXPECT_EQ(name.substr(name.size() - 11), " in v0.46.0");
  EXPECT_STREQ(cur_game_info.getSlot<const char*>("mode"), "test");
  EXPECT_NE(logged().find("generated universe in"), std::string::npos);
}

TEST_F(WorldScriptTest, UniverseWithoutHookShowsItsError) {
  openMode(plain_info);
  generate_universe();
  EXPECT_EQ(errorBar(), "Error in universe gen script:\nNo 'generate_universe' function in script");
  // The time taken is logged even when there was no hook to call.
  EXPECT_NE(logged().find("generated universe in"), std::string::npos);
}

// A universe without a world to enter is none: its screen would be empty and
// silent, and a new game would save it over the slot's older one.
TEST_F(WorldScriptTest, AUniverseWithoutWorldsIsNoneAndTheBarSaysSo) {
  // In turn: an empty array, a "worlds" that is no array, a table without it, and no table at all.
  // All four must end in the same message and leave the global universe null.
  for (const char* made : {"{ worlds = [], enteredWorld = -1 }", "{ worlds = 3, enteredWorld = -1 }",
                           "{ enteredWorld = -1 }", "null"}) {
    SCOPED_TRACE(made);
    openMode(std::string(plain_info) + "function generate_universe() { return " + made + " }");
    EXPECT_FALSE(generate_universe());
    EXPECT_TRUE(universe.isNull());
    EXPECT_EQ(errorBar(),
              "Error in universe gen script:\ngenerate_universe made no worlds: its table's \"worlds\" array is empty "
              "or missing");
  }
}

TEST_F(WorldScriptTest, EnterAndExitWorld) {
  openMode(std::string(plain_info) + "entered <- 0\nfunction enter_world() { entered++ }\n"
                                     "function exit_world() { throw \"stuck\" }");
  enter_world();
  EXPECT_EQ(eval<int>("entered"), 1);
  // Entering must leave world_state in the root table, set to null. The "in" test comes first
  // because reading a name that doesn't exist raises an error in Squirrel.
  EXPECT_EQ(eval<bool>("\"world_state\" in getroottable() && world_state == null"), true);
  exit_world();
  EXPECT_EQ(errorBar().rfind("Error in exit_world script:\n", 0), 0u);
  // A mode without these hooks can still be entered and left, with only warnings in the log.
  openMode(plain_info);
  enter_world();
  exit_world();
  EXPECT_NE(logged().find("WARNING: no enter_world function in script"), std::string::npos);
  EXPECT_NE(logged().find("WARNING: no exit_world function in script"), std::string::npos);
}

struct PaletteCase {
  const char* file;
  const char* check;  // an expression over world_palettes that must be true
};

// Runs each palette file through a load of the mode, then evaluates the case's check inside the
// world script's VM.
class PaletteTest : public WorldScriptTest, public testing::WithParamInterface<PaletteCase> {};

TEST_P(PaletteTest, RowsAndColumns) {
  openMode(plain_info, GetParam().file);
  EXPECT_EQ(errorBar(), "");
  EXPECT_TRUE(eval<bool>(GetParam().check)) << GetParam().check;
}

// An empty cell or one that is no number leaves its key out. Commas and semicolons both separate,
// "\r\n" ends a line as "\n" does, and a row starting with '#' is skipped. Numbers follow C's
// prefixes: 0x10 is 16, 010 is 8. A later row replaces an earlier one of the same name. Cells
// beyond the header are dropped, so d holds just name and sky, and a row without a name adds
// nothing. Colours become signed: 0xFFFF00FF is read as -65281.
INSTANTIATE_TEST_SUITE_P(
    File, PaletteTest,
    testing::Values(
        PaletteCase{"name,sky,sea\na,,0x10\n", "world_palettes.a.sky == 16 && !(\"sea\" in world_palettes.a)"},
        PaletteCase{"name;sky;sea\r\n#b,1,2\r\nb;010;x\r\n", "world_palettes.b.sky == 8 && world_palettes.len() == 1 "
                                                           "&& !(\"sea\" in world_palettes.b)"},
        PaletteCase{"name,sky\nc,1\nc,2\n", "world_palettes.c.sky == 2 && world_palettes.c.name == \"c\""},
        PaletteCase{"name,sky\nd,1,2,3\n,,\n", "world_palettes.len() == 1 && world_palettes.d.len() == 2"},
        PaletteCase{"name,sky\ne,0xFFFF00FF\n", "world_palettes.e.sky == -65281"}));

TEST_F(WorldScriptTest, PaletteFileErrors) {
  // The file is there but has no bytes, which counts as a failed read and not as a palette without
  // rows.
  openMode(plain_info, "");
  EXPECT_EQ(errorBar(), "Error in world gen script:\nerror reading gen/palettes.csv");
  // The file is removed after the mode's script was written and the host is started directly, so
  // that opening it fails. The bar tells this apart from the empty file above.
  std::filesystem::remove(dir / "gen/palettes.csv");
  init_world_script("test");
  EXPECT_EQ(errorBar(), "Error in world gen script:\ncan't open gen/palettes.csv");
}

}  // namespace
