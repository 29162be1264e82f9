// The universe mode's start and world-entering tasks, leave_world with and
// without a universe, and the warp's countdown and effect clock, on the real
// task system with the saved games' fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "freeCamera.h"
#include "gameModes.h"
#include "gameplayModes.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "gen/worldStateGlobal.h"
#include "guiQueue.h"
#include "guiScreen.h"
#include "loadingScreen.h"
#include "mainMenu.h"
#include "misc/qy_log.h"
#include "misc/qy_messages.h"
#include "moduleScreens.h"
#include "moduleState.h"
#include "mtask/multiTask.h"
#include "newGame.h"
#include "savedGameFixture.h"
#include "savedGames.h"
#include "sqio.h"
#include "terrainNatives.h"
#include "textCount.h"
#include "universe.h"
#include "warpMode.h"
#include "window.h"
#include "worldGeneration.h"
#include "worldScriptHost.h"

namespace {

std::string log_text() {
  DynArray<int> lines;
  DynArray<char> text;
  copy_debug_log(lines, text);
  return std::string(text.data, size_t(text.num));
}

// Logs a line of its own and returns it: log_after finds what came later.
std::string mark_log() {
  static int marks = 0;
  debug("-- test mark %d", ++marks);
  return "-- test mark " + std::to_string(marks) + "\n";
}

// The log after the mark; the test logs far fewer lines in between than the
// log's copy keeps.
std::string log_after(const std::string& mark) {
  std::string text = log_text();
  size_t at = text.rfind(mark);
  return at == std::string::npos ? std::string("(mark not found)") : text.substr(at + mark.size());
}

// A module screen. The universe's shows the worlds there were when it opened,
// or when a reload made new ones.
struct ScreenDouble : BaseGuiScreen {
  int shownWorlds = -1;
  void afterRestyle() override { shownWorlds = worlds.isNull() ? 0 : worlds.size(); }
  void elementDestroyed(BaseGuiElement*) override {}
};
ScreenDouble universe_screen_double, new_game_menu_double;

int universe_screens = 0;
// The screen takes the request to enter a world when it opens.
void open_universe_gui() {
  universe_screens++;
  should_close_game_menu = false;
  universe_screen = cur_game_screen = &universe_screen_double;
  universe_screen_double.afterRestyle();
}

class Universe : public SavedGameFixture {
 protected:
  void SetUp() override {
    SavedGameFixture::SetUp();
    universe_screens = 0;
    should_close_game_menu = false;
    show_loading_screen = false;
    gameobj_func_table.open_universe_gui = open_universe_gui;
  }
  void TearDown() override {
    runUntil([] { return true; });
    should_close_game_menu = false;
    show_loading_screen = false;
    universe_screen = cur_game_screen = nullptr;
    universe_screen_double.shownWorlds = -1;
    SavedGameFixture::TearDown();
  }
  // Runs the deferred calls and the queued tasks here, as the main loop does,
  // until done() holds; false after ten seconds.
  bool runUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      destroy_queued_gui_elements();
      while (MultiTask::processTasks(false, 0)) {
      }
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // A game in "explore" saved in slot 1 with the world `saved` written and the
  // universe between worlds.
  void savedUniverse(int saved, int worldCount) {
    startGame("explore", 1, "Explorer");
    makeUniverse(saved, worldCount);
    ASSERT_TRUE(save_game()) << errorBar();
    universe.setSlot("enteredWorld", -1);
    ASSERT_TRUE(save_game()) << errorBar();
  }
  void enter(int index) {
    universe.setSlot("enteredWorld", index);
    should_close_game_menu = true;
    universe_mode->update(0.05f);
    ASSERT_TRUE(runUntil([] { return cur_game_mode == play_mode && !show_loading_screen; })) << errorBar();
  }
  int curWorldId() {
    sqbind::SqObject w = sqbind::getGlobal<sqbind::SqObject>(world_script_host.getVM(), "cur_world");
    return w.isTable() ? w.getSlot<int>("id") : -1;
  }
  // Runs `src` in the world VM; false on a script error, shown on the bar.
  bool runInWorld(const char* src) {
    SQVM* vm = world_script_host.getVM();
    if (!sqbind::compile_buffer(vm, src, int(strlen(src)), "test")) return false;
    sq_pushroottable(vm);
    bool ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
    sq_poptop(vm);
    return ok;
  }
  std::string worldString(const char* name) {
    return sqbind::getGlobal<const char*>(world_script_host.getVM(), name);
  }
  int savedEnteredWorld(int slot) {
    PhysFSFileInputStream in;
    EXPECT_TRUE(in.open(saved_game_path(slot, "uni")));
    uint32_t version;
    in.get(version);
    return load_data(in, scratch_vm).getSlot<int>("enteredWorld");
  }
};

TEST_F(Universe, BetweenWorldsTheScreenStays) {
  savedUniverse(0, 2);
  GameObjWorldState* before = cur_state;
  set_game_mode(universe_mode);
  EXPECT_EQ(cur_game_mode, universe_mode);
  EXPECT_EQ(universe_screens, 1);
  EXPECT_EQ(cur_state, before);  // nothing loaded
  shouldHideMouse = true;  // as mouse look left it in the world left by a portal
  universe_mode->update(0.05f);
  runUntil([] { return true; });
  EXPECT_EQ(cur_game_mode, universe_mode);
  EXPECT_FALSE(shouldHideMouse) << "the screen's pointer stays hidden";
}

// Entered from its file as from the screen: the script's hook runs there too.
TEST_F(Universe, AGameSavedInsideAWorldStartsInIt) {
  startGame("explore", 1, "Explorer");
  makeUniverse(1, 2);
  ASSERT_TRUE(save_game());
  newWorld();
  set_game_mode(universe_mode);
  EXPECT_EQ(cur_game_mode, play_mode);
  EXPECT_EQ(curWorldId(), 1);
  EXPECT_EQ(worldGlobal("entered"), 1);
  EXPECT_NE(render_state_0, nullptr);
}

// A game loaded from its slot starts in the world saved there, entered as any
// world is: its script stores the start the world's save keeps (as the sample
// script does, from its saved globals), and get_player_pos() answers it, not
// the start of the world made before. A game without a universe as well as one
// saved inside a universe's world.
TEST_F(Universe, ALoadedGamesWorldAnswersItsOwnStart) {
  writeFile(dir / "gen/main.nut", readFile(dir / "gen/main.nut") + R"(
function get_savegame_globals() { return { player_pos = get_player_pos() } }
function enter_world() {
  ::entered++
  if ("player_pos" in getroottable()) set_player_pos(player_pos)
}
)");
  const __m128 saved = _mm_setr_ps(397, 0, 305, 1), before = _mm_setr_ps(0, 0, 0, 1);
  for (const char* mode : {"sandbox", "explore"}) {
    SCOPED_TRACE(mode);
    startGame(mode, 1, "Loaded");
    if (game_mode_has_universe) makeUniverse(1, 2);
    world_gen_player_pos = saved;
    ASSERT_TRUE(save_game()) << errorBar();
    world_gen_player_pos = before;
    ASSERT_TRUE(load_saved_game(1)) << errorBar();
    set_game_mode(universe_mode);
    EXPECT_EQ(cur_game_mode, play_mode);
    EXPECT_EQ(worldGlobal("entered"), 1);
    EXPECT_EQ(_mm_movemask_ps(_mm_cmpeq_ps(world_gen_player_pos, saved)), 0xF)
        << getx(world_gen_player_pos) << " " << getz(world_gen_player_pos);
    set_game_mode(nullptr);
  }
}

TEST_F(Universe, AMissingEnteredWorldIsEnteredByTheNextUpdate) {
  startGame("explore", 1, "Explorer");
  makeUniverse(1, 2);
  set_game_mode(universe_mode);
  EXPECT_EQ(cur_game_mode, universe_mode);
  EXPECT_TRUE(should_close_game_menu);
}

TEST_F(Universe, ASavedWorldLoadsAndIsEntered) {
  savedUniverse(1, 3);
  set_game_mode(universe_mode);
  enter(1);
  EXPECT_EQ(worldGlobal("entered"), 1);
  EXPECT_EQ(worldGlobal("generated"), 0);
  EXPECT_EQ(curWorldId(), 1);
  EXPECT_EQ(errorBar(), "");
}

TEST_F(Universe, AnUnvisitedWorldIsGeneratedSavedAndPlayed) {
  savedUniverse(0, 3);
  set_game_mode(universe_mode);
  enter(2);
  EXPECT_EQ(worldGlobal("generated"), 1);
  EXPECT_TRUE(std::filesystem::exists(slotFile(1, "w002")));
  EXPECT_EQ(savedEnteredWorld(1), 2);
  EXPECT_TRUE(load_world(2));
}

// A world entered from the screen is played facing heading 0, whatever the
// menu's camera flight left; a world generated on entry is saved at once, and
// its file must hold that same view, not the flight's. A world read from its
// file keeps the view it was saved with there.
TEST_F(Universe, AWorldEnteredFromTheScreenIsPlayedAndSavedFacingHeadingZero) {
  struct View {
    float ha, va, bank;
  };
  const View saved{0.5f, -0.25f, 0.125f}, flight{1.25f, 0.5f, 0.3f}, level{0, 0, 0};
  struct Case {
    int savedWorld, entered;
    bool generated;
    View inFile;
  } cases[] = {{2, 2, false, saved}, {0, 1, true, level}};
  for (const Case& c : cases) {
    freeCamHA = saved.ha, freeCamVA = saved.va, freeCamBank = saved.bank;
    savedUniverse(c.savedWorld, 3);
    set_game_mode(universe_mode);
    freeCamHA = flight.ha, freeCamVA = flight.va, freeCamBank = flight.bank;
    enter(c.entered);
    EXPECT_EQ(worldGlobal("generated"), c.generated ? 1 : 0) << c.savedWorld;
    EXPECT_EQ(freeCamHA, 0.0f) << c.savedWorld;
    EXPECT_EQ(freeCamVA, 0.0f) << c.savedWorld;
    EXPECT_EQ(freeCamBank, 0.0f) << c.savedWorld;
    ASSERT_TRUE(load_world(c.entered)) << errorBar();
    EXPECT_EQ(freeCamHA, c.inFile.ha) << c.savedWorld;
    EXPECT_EQ(freeCamVA, c.inFile.va) << c.savedWorld;
    EXPECT_EQ(freeCamBank, c.inFile.bank) << c.savedWorld;
    set_game_mode(nullptr);
  }
}

// A damaged world file is set aside before the new world is saved over it; the
// bar says where it is kept only when it was (a folder of the name it would
// take makes the rename fail).
TEST_F(Universe, ADamagedWorldIsKeptAsideAndItsMessageShownOverTheNewOne) {
  const std::string damaged = "The saved world was damaged, so it was made again from its seed.\n";
  const std::string why = "Error loading the world:\nUnsupported saved game version (at 0)";
  for (bool folderInTheWay : {false, true}) {
    SCOPED_TRACE(folderInTheWay ? "the rename fails" : "set aside");
    std::filesystem::remove_all(dir / "saves");
    savedUniverse(1, 2);
    std::string bytes = readFile(slotFile(1, "w001"));
    bytes[0] ^= 0x7F;
    writeFile(slotFile(1, "w001"), bytes);
    if (folderInTheWay) {
      std::filesystem::create_directories(slotFile(1, "w001.bad"));
      writeFile(slotFile(1, "w001.bad/mine"), "mine");
    }
    set_game_mode(universe_mode);
    enter(1);
    EXPECT_EQ(worldGlobal("generated"), 1);
    const std::string told =
        folderInTheWay ? damaged + why
                       : damaged + "The damaged file is kept as\n" + slotFile(1, "w001.bad").string() + "\n" + why;
    EXPECT_EQ(errorBar(), told);
    EXPECT_EQ(count_of(log_text(), "ERROR MESSAGE SET: " + told + "\n"), 1);
    if (folderInTheWay)
      EXPECT_EQ(readFile(slotFile(1, "w001.bad/mine")), "mine");
    else
      EXPECT_EQ(readFile(slotFile(1, "w001.bad")), bytes);
    EXPECT_TRUE(load_world(1));  // the new world was saved over it
    set_game_mode(nullptr);
  }
}

// A new game started over a used slot: its universe's first save replaces the
// older game's info and universe, and every world it enters is generated, never
// read from the older game's file, also when the older game was damaged or that
// first save failed (the older worlds then stay on disk, the older game's, until
// a save succeeds). Another slot stays byte for byte.
TEST_F(Universe, ANewGameInAUsedSlotEntersNoneOfTheOlderGamesWorlds) {
  struct Case {
    const char* name;
    bool damaged;         // the older game's info and world files cut short
    bool firstSaveFails;  // until a world is entered
  } cases[] = {{"over a game", false, false}, {"over a damaged game", true, false}, {"first save fails", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "saves");
    startGame("sandbox", 2, "Another slot's");
    ASSERT_TRUE(save_game());
    savedUniverse(0, 2);
    universe.setSlot("enteredWorld", 1);
    ASSERT_TRUE(save_game());
    if (c.damaged) {
      for (const char* file : {"info", "w001"}) writeFile(slotFile(1, file), readFile(slotFile(1, file)).substr(0, 9));
    }
    if (c.firstSaveFails) std::filesystem::create_directory(slotFile(1, "info.tmp"));
    const auto otherSlot = filesOf(2);
    const int loadsBefore = count_of(log_text(), "loaded world #");

    init_world_script("explore");  // as the New game screen opens the chosen mode
    start_new_world_game(1);
    ASSERT_TRUE(runUntil([] { return cur_game_mode == universe_mode; })) << errorBar();
    EXPECT_EQ(errorBar(), c.firstSaveFails ? "Error saving the game:\nCan't create output file" : "");
    std::filesystem::remove(slotFile(1, "info.tmp"));
    enter(1);
    EXPECT_EQ(worldGlobal("generated"), 1);
    EXPECT_EQ(count_of(log_text(), "loaded world #"), loadsBefore);
    EXPECT_EQ(errorBar(), "");

    // The new game's own files only: its info and universe and the world entered.
    std::vector<std::string> names;
    for (const auto& file : filesOf(1)) names.push_back(file.first);
    EXPECT_EQ(names, (std::vector<std::string>{"saves/1/info", "saves/1/uni", "saves/1/w001"}));
    bool mismatch;
    EXPECT_EQ(std::string(get_saved_game_name(1, mismatch)).rfind("T, started ", 0), 0u);
    EXPECT_EQ(filesOf(2), otherSlot);
    set_game_mode(nullptr);
  }
}

// A script error at a new game's start is what the modder sees on its first
// screen: the first one, with its place, over the errors it causes (the game's
// info, the world's generation), kept by the universe screen's start and save
// and by entering a world.
TEST_F(Universe, ANewGamesFirstScriptErrorStaysOnItsScreens) {
  const char* const skipping = "include(\"gen/mod.nut\")\nfunction generate_world(name) { mod_fn() }\n";
  const char* const skipped = "Error in world gen script:\ngen/mod.nut(2,8): error: expected 'IDENTIFIER'";
  struct Case {
    const char* mode;
    int slot;  // -1: the universe is not saved as it starts
    const char* appended;  // to gen/main.nut
    const char* shown;
  } cases[] = {
      {"sandbox", 1, skipping, skipped},
      {"sandbox", 1, "function (", "Error in world gen script:\ngen/main.nut(11,11): error: expected 'IDENTIFIER'"},
      {"explore", 1, skipping, skipped},
      {"explore", -1, skipping, skipped},
  };
  writeFile(dir / "gen/mod.nut", "function mod_fn() {}\nlocal = 3");
  const std::string script = readFile(dir / "gen/main.nut");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.slot) + ": " + c.appended);
    std::filesystem::remove_all(dir / "saves");
    writeFile(dir / "gen/main.nut", script + c.appended);
    init_world_script(c.mode);  // as the New game screen opens the chosen mode
    start_new_world_game(c.slot);
    if (game_mode_has_universe) {
      ASSERT_TRUE(runUntil([] { return cur_game_mode == universe_mode; })) << errorBar();
      EXPECT_EQ(errorBar(), c.shown);
      enter(1);
    } else {
      ASSERT_TRUE(runUntil([] { return cur_game_mode == play_mode && !show_loading_screen; })) << errorBar();
    }
    EXPECT_EQ(errorBar(), c.shown);
    set_game_mode(nullptr);
  }
}

// Without a universe a new game is saved only when the player asks: until then
// the older game in its slot stays whole and loads as it was. That first save
// leaves the new game's files alone in the slot, which then loads without the
// older game's universe. A new game whose world failed to generate has no world
// to save: its Save writes nothing, the script's error staying on the bar with
// the refusal under it.
TEST_F(Universe, ANewGameWithoutAUniverseReplacesTheOlderGameAtItsFirstSave) {
  struct Case {
    const char* name;
    bool save, generationFails;
  } cases[] = {{"left before a save", false, false}, {"saved", true, false}, {"its world failed", true, true}};
  const std::string script = readFile(dir / "gen/main.nut");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "saves");
    writeFile(dir / "gen/main.nut", script);
    savedUniverse(1, 2);
    const auto older = allFiles();
    if (c.generationFails) writeFile(dir / "gen/main.nut", script + "function generate_world(name) { throw \"x\" }\n");
    init_world_script("sandbox");
    start_new_world_game(1);
    ASSERT_TRUE(runUntil([] { return cur_game_mode == play_mode && !show_loading_screen; })) << errorBar();
    EXPECT_EQ(allFiles(), older);
    set_game_mode(nullptr);
    const bool replaced = c.save && !c.generationFails;
    if (c.save) {
      const std::string shown = errorBar();
      EXPECT_EQ(save_game(), replaced) << errorBar();
      std::vector<std::string> names;
      for (const auto& file : allFiles()) names.push_back(file.first);
      if (replaced) {
        EXPECT_EQ(names, (std::vector<std::string>{"saves/1/info", "saves/1/world"}));
      } else {
        EXPECT_EQ(allFiles(), older);
        EXPECT_EQ(errorBar(), shown + "\nNothing was saved: the world's generation failed.");
      }
    }
    ASSERT_TRUE(load_saved_game(1)) << errorBar();
    std::string name = cur_game_info.getSlot<const char*>("name");
    EXPECT_EQ(name.rfind(replaced ? "T, started " : "Explorer", 0), 0u) << name;
    EXPECT_EQ(universe.isNull(), replaced);
  }
}

// The log says a world is loaded from a file only when it is read from one: a
// new game's world entered for the first time is not, also where the older
// game in the slot had a file of that index (the new game's first save has
// just removed it). Entered again, it is read from the file it was saved to.
TEST_F(Universe, AWorldIsSaidToBeLoadedFromAFileOnlyWhenItIs) {
  for (bool usedSlot : {true, false}) {
    SCOPED_TRACE(usedSlot ? "over a used slot" : "in an empty slot");
    std::filesystem::remove_all(dir / "saves");
    if (usedSlot) savedUniverse(1, 2);
    init_world_script("explore");
    start_new_world_game(1);
    ASSERT_TRUE(runUntil([] { return cur_game_mode == universe_mode; })) << errorBar();
    std::string mark = mark_log();
    enter(1);
    EXPECT_EQ(worldGlobal("generated"), 1);
    EXPECT_EQ(count_of(log_after(mark), "loading world from"), 0) << log_after(mark);
    leave_world();
    mark = mark_log();
    enter(1);
    EXPECT_EQ(worldGlobal("generated"), 1);
    EXPECT_EQ(count_of(log_after(mark), "loading world from saves/1/w001\n"), 1) << log_after(mark);
    set_game_mode(nullptr);
  }
}

// After a new game's first save its slot is its own: each world it enters and
// leaves keeps its file, however many others it enters after it, and is read
// back from it. The older game in the slot had both worlds saved.
TEST_F(Universe, ANewGamesWorldsAreKeptAndReadBackAfterItsFirstSave) {
  startGame("explore", 1, "Explorer");
  makeUniverse(0, 2);
  ASSERT_TRUE(save_game()) << errorBar();
  universe.setSlot("enteredWorld", 1);
  newWorld();
  ASSERT_TRUE(save_game()) << errorBar();
  init_world_script("explore");
  start_new_world_game(1);
  ASSERT_TRUE(runUntil([] { return cur_game_mode == universe_mode; })) << errorBar();
  for (int world : {0, 1}) {
    enter(world);
    leave_world();
    ASSERT_EQ(cur_game_mode, universe_mode) << errorBar();
  }
  EXPECT_EQ(worldGlobal("generated"), 2);
  std::vector<std::string> names;
  for (const auto& file : filesOf(1)) names.push_back(file.first);
  EXPECT_EQ(names, (std::vector<std::string>{"saves/1/info", "saves/1/uni", "saves/1/w000", "saves/1/w001"}));
  const std::string mark = mark_log();
  enter(0);
  EXPECT_EQ(worldGlobal("generated"), 2);
  EXPECT_EQ(count_of(log_after(mark), "loaded world #0\n"), 1) << log_after(mark);
  EXPECT_EQ(curWorldId(), 0);
  set_game_mode(nullptr);
}

TEST_F(Universe, LeavingAWorldSavesItAndReturnsToTheScreen) {
  savedUniverse(1, 2);
  set_game_mode(universe_mode);
  enter(1);
  leave_world();
  EXPECT_EQ(worldGlobal("exited"), 1);
  EXPECT_EQ(cur_game_mode, universe_mode);
  EXPECT_EQ(universe_screens, 2);
  EXPECT_EQ(savedEnteredWorld(1), -1);
  std::string left = readFile(slotFile(1, "w001"));
  ASSERT_TRUE(save_world("saves/1/now"));
  EXPECT_EQ(readFile(slotFile(1, "now")), left);
}

// A world whose save fails is not left, or its progress would be lost: the
// player plays on in it with the error shown, and the saved files stay as they were.
TEST_F(Universe, LeavingAWorldWhoseSaveFailsStaysInIt) {
  savedUniverse(1, 2);
  set_game_mode(universe_mode);
  enter(1);
  const std::string world = readFile(slotFile(1, "w001")), uni = readFile(slotFile(1, "uni"));
  std::filesystem::create_directory(slotFile(1, "info.tmp"));  // the save cannot create its file
  int entered = worldGlobal("entered");
  leave_world();
  EXPECT_EQ(cur_game_mode, play_mode);
  EXPECT_EQ(errorBar(), "Error saving the game:\nCan't create output file");
  EXPECT_EQ(universe.getSlot<int>("enteredWorld"), 1);
  EXPECT_EQ(worldGlobal("entered"), entered + 1);  // the script left it, and is back
  EXPECT_EQ(universe_screens, 1);
  EXPECT_EQ(readFile(slotFile(1, "w001")), world);
  EXPECT_EQ(readFile(slotFile(1, "uni")), uni);
}

// A world whose generate_world failed is played as the flat stand-in the
// failure leaves, and never written as that world's file, however the player
// goes on: leaving it by the menu or the warp, which keeps the rest of the game
// and says the world was not saved, or a Save, which writes nothing, is no
// success and says so. Either way the script's error stays on the bar with
// what was not saved under it, on the universe screen too. Entered again once
// the script works, the world is generated and that note goes.
TEST_F(Universe, AWorldWhoseGenerationFailedIsNeverSavedAsThatWorld) {
  const std::string left = "The world was not saved: its generation failed. It is generated again when entered.";
  const std::string refused = "Nothing was saved: the world's generation failed.";
  struct Case {
    const char* name;
    std::function<void()> take;
    const std::string& told;
  } cases[] = {
      {"leave world", [] { leave_world(); }, left},
      {"the warp",
       [] {
         set_game_mode(warp_mode);
         for (int step = 0; step < 20; step++) warp_mode->update(0.05f);
       },
       left},
      {"save", [] { EXPECT_FALSE(save_game()); }, refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "saves");
    savedUniverse(0, 2);
    ASSERT_TRUE(runInWorld("function generate_world(name) { throw \"x\" }"));
    fetch_world_script_hooks();
    set_game_mode(universe_mode);
    enter(1);
    const std::string error = errorBar();
    EXPECT_EQ(error.rfind("Error in world gen script:\n", 0), 0u) << error;
    const auto before = allFiles();
    c.take();
    EXPECT_EQ(errorBar(), error + "\n" + c.told);
    if (cur_game_mode != universe_mode) {
      EXPECT_EQ(allFiles(), before);
      leave_world();
    }
    ASSERT_EQ(cur_game_mode, universe_mode) << errorBar();
    EXPECT_EQ(errorBar(), error + "\n" + left);
    EXPECT_FALSE(std::filesystem::exists(slotFile(1, "w001")));
    EXPECT_EQ(savedEnteredWorld(1), -1);

    ASSERT_TRUE(runInWorld("function generate_world(name) { ::generated++ }"));
    fetch_world_script_hooks();
    const int generated = worldGlobal("generated");
    const std::string mark = mark_log();
    enter(1);
    EXPECT_EQ(worldGlobal("generated"), generated + 1);
    EXPECT_EQ(count_of(log_after(mark), "loading world from"), 0) << log_after(mark);
    EXPECT_TRUE(std::filesystem::exists(slotFile(1, "w001")));
    EXPECT_EQ(errorBar(), error);
    set_game_mode(nullptr);
  }
}

// A world whose enter_world or exit_world fails is whole as generated: it is
// saved at its entry as any world is, and left as any world is. The hook's
// error stays on the bar through the saves, on the universe screen too, until
// a reload of the script mends it.
TEST_F(Universe, AHookErrorStaysInViewAndItsWorldIsSavedAsAnyWorld) {
  struct Case {
    const char* hook;
    const char* shown;
  } cases[] = {
      {"function enter_world() { throw \"in\" }", "Error in enter_world script:\nSqFunc<> call failed"},
      {"function exit_world() { throw \"out\" }", "Error in exit_world script:\nSqFunc<> call failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hook);
    std::filesystem::remove_all(dir / "saves");
    savedUniverse(0, 2);
    ASSERT_TRUE(runInWorld(c.hook));
    fetch_world_script_hooks();
    set_game_mode(universe_mode);
    enter(1);
    EXPECT_TRUE(std::filesystem::exists(slotFile(1, "w001")));
    EXPECT_TRUE(save_game());
    leave_world();
    ASSERT_EQ(cur_game_mode, universe_mode) << errorBar();
    EXPECT_EQ(errorBar(), c.shown);
    EXPECT_EQ(savedEnteredWorld(1), -1);
    EXPECT_TRUE(load_world(1)) << errorBar();
    reload_world_script(true, false);
    ASSERT_TRUE(runUntil([] { return !show_loading_screen; }));
    EXPECT_EQ(errorBar(), "");
    set_game_mode(nullptr);
  }
}

// A reload of the world script on the universe screen, or under the game menu
// opened over it, makes a new universe, a new game's: it is saved at once in
// place of the one it replaced, and none of that one's worlds is read as one
// of its own, also when that save fails (the older files then stay on disk
// until a save succeeds, read by nothing).
TEST_F(Universe, AUniverseMadeAnewIsSavedAtOnceAndReadsNoneOfTheWorldsItReplaced) {
  struct Case {
    bool underMenu, saveFails;
  } cases[] = {{false, false}, {true, false}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.underMenu ? "under the menu" : "on the screen") + (c.saveFails ? ", save fails" : ""));
    std::filesystem::remove_all(dir / "saves");
    savedUniverse(1, 2);
    set_game_mode(universe_mode);
    if (c.underMenu) set_game_mode(game_menu_mode);
    if (c.saveFails) std::filesystem::create_directory(slotFile(1, "info.tmp"));
    const int made = worldsMade();
    reload_world_script(true, false);
    ASSERT_TRUE(runUntil([] { return !show_loading_screen; }));
    EXPECT_EQ(worldsMade(), made);
    std::vector<std::string> names;
    for (const auto& file : filesOf(1)) names.push_back(file.first);
    bool mismatch;
    if (c.saveFails) {
      EXPECT_EQ(errorBar(), "Error saving the game:\nCan't create output file");
      EXPECT_EQ(names, (std::vector<std::string>{"saves/1/info", "saves/1/uni", "saves/1/w001"}));
      EXPECT_EQ(std::string(get_saved_game_name(1, mismatch)), "Explorer");
    } else {
      EXPECT_EQ(errorBar(), "");
      EXPECT_EQ(names, (std::vector<std::string>{"saves/1/info", "saves/1/uni"}));
      EXPECT_EQ(std::string(get_saved_game_name(1, mismatch)).rfind("T, started ", 0), 0u);
    }
    set_game_mode(universe_mode);
    const std::string mark = mark_log();
    enter(1);
    EXPECT_EQ(count_of(log_after(mark), "loading world from"), 0) << log_after(mark);
    EXPECT_EQ(worldGlobal("generated"), 1);
    std::filesystem::remove(slotFile(1, "info.tmp"));
    set_game_mode(nullptr);
  }
}

// A reload whose world script fails, in each way it can, in a game loaded
// from its slot.
class FailedReload : public Universe {
 protected:
  std::string script;  // the mended one, which includes gen/terrain.nut
  struct Breakage {
    const char* name;
    std::string main, terrain;
    std::string shown;  // the bar's start
  };
  std::vector<Breakage> breakages;
  void SetUp() override {
    Universe::SetUp();
    script = "include(\"gen/terrain.nut\")\n" + readFile(dir / "gen/main.nut");
    const std::string gen = "Error in world gen script:\n";
    const std::string atLoad = "throw \"at load\"\n";
    breakages = {
        {"a missing include", "include(\"gen/watr.nut\")\n" + script, "",
         gen + "gen/main.nut(1): can't read script file 'gen/watr.nut'"},
        {"an include that does not compile", script, "local = 3\n",
         gen + "gen/terrain.nut(1,7): error: expected 'IDENTIFIER'"},
        {"a throw at load", script + atLoad, "", gen + "gen/main.nut(" + std::to_string(lines(script) + 1) + "): at load"},
        {"a generate_universe that fails", script + "function generate_universe() { throw \"no universe\" }\n", "",
         "Error in universe gen script:\n"},
    };
  }
  static int lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }
  void writeScript(const std::string& main, const std::string& terrain) {
    writeFile(dir / "gen/main.nut", main);
    writeFile(dir / "gen/terrain.nut", terrain.empty() ? "terrain <- 1\n" : terrain);
  }
  // Slot 1 holds an explore game whose world 1 was saved; `mode` loaded from
  // its slot, on the universe screen or in a world.
  void loadGame(const char* mode) {
    std::filesystem::remove_all(dir / "saves");
    writeScript(script, "");
    if (strcmp(mode, "explore") == 0) {
      savedUniverse(1, 2);
    } else {
      startGame(mode, 1, "Sandboxer");
      ASSERT_TRUE(save_game()) << errorBar();
    }
    ASSERT_TRUE(load_saved_game(1)) << errorBar();
    set_game_mode(universe_mode);
  }
  void reload() {
    reload_world_script(true, false);
    ASSERT_TRUE(runUntil([] { return !show_loading_screen; }));
  }
};

// The loaded universe stays, on the screen and in its slot, byte for byte,
// with the error on the bar; it is played as before, its saved world read from
// its file; a reload of the mended script then makes a new universe, saved at
// once, as ever.
TEST_F(FailedReload, ALoadedUniverseStaysOnScreenAndOnDisk) {
  for (const Breakage& b : breakages) {
    SCOPED_TRACE(b.name);
    loadGame("explore");
    if (HasFatalFailure()) return;
    ASSERT_EQ(cur_game_mode, universe_mode);
    const auto saved = allFiles();
    const sqbind::SqObject loaded = universe;
    const int made = worldsMade(), screens = universe_screens;
    writeScript(b.main, b.terrain);
    reload();
    EXPECT_EQ(errorBar().rfind(b.shown, 0), 0u) << errorBar();
    EXPECT_EQ(allFiles(), saved);
    ASSERT_FALSE(universe.isNull());
    EXPECT_EQ(universe.obj._unVal.pTable, loaded.obj._unVal.pTable) << "another universe";
    EXPECT_EQ(worlds.size(), 2);
    EXPECT_EQ(universe_screen_double.shownWorlds, 2);
    EXPECT_EQ(worldsMade(), made);
    EXPECT_EQ(universe_screens, screens);
    bool mismatch;
    EXPECT_EQ(std::string(get_saved_game_name(1, mismatch)), "Explorer");

    const std::string mark = mark_log();
    enter(1);
    EXPECT_EQ(count_of(log_after(mark), "loading world from"), 1) << log_after(mark);
    EXPECT_EQ(curWorldId(), 1);
    leave_world();
    ASSERT_EQ(cur_game_mode, universe_mode) << errorBar();
    EXPECT_EQ(savedEnteredWorld(1), -1);
    EXPECT_TRUE(std::filesystem::exists(slotFile(1, "w001")));

    writeScript(script, "");
    reload();
    EXPECT_EQ(errorBar(), "");
    EXPECT_NE(universe.obj._unVal.pTable, loaded.obj._unVal.pTable) << "the universe was not made anew";
    std::vector<std::string> names;
    for (const auto& file : filesOf(1)) names.push_back(file.first);
    EXPECT_EQ(names, (std::vector<std::string>{"saves/1/info", "saves/1/uni"}));
    EXPECT_EQ(std::string(get_saved_game_name(1, mismatch)).rfind("T, started ", 0), 0u);
    set_game_mode(nullptr);
  }
}

// In a world, of a loaded sandbox game or of a loaded universe, a reload whose
// script fails to load makes no world: the one in play stays, with the error
// on the bar, and nothing is written; the mended script's reload makes the
// new world, which only a save writes.
TEST_F(FailedReload, AWorldInPlayStaysAndNothingIsWritten) {
  for (const char* mode : {"sandbox", "explore"}) {
    for (const Breakage& b : breakages) {
      if (b.shown.rfind("Error in universe", 0) == 0) continue;  // made on the universe screen only
      SCOPED_TRACE(std::string(mode) + ", " + b.name);
      loadGame(mode);
      if (HasFatalFailure()) return;
      if (game_mode_has_universe) enter(1);
      ASSERT_EQ(cur_game_mode, play_mode);
      const auto saved = allFiles();
      const int made = worldsMade();
      GameObjWorldState* played = cur_state;
      writeScript(b.main, b.terrain);
      reload();
      EXPECT_EQ(errorBar().rfind(b.shown, 0), 0u) << errorBar();
      EXPECT_EQ(worldsMade(), made);
      EXPECT_EQ(cur_state, played);
      EXPECT_EQ(allFiles(), saved);
      writeScript(script, "");
      reload();
      EXPECT_EQ(errorBar(), "");
      EXPECT_EQ(worldsMade(), made + 1);
      EXPECT_EQ(allFiles(), saved);
      set_game_mode(nullptr);
    }
  }
}

TEST_F(Universe, LeavingWithoutAUniverseGeneratesTheGameWorldAgain) {
  startGame("sandbox", 2, "Sandbox");
  set_game_mode(play_mode);
  leave_world();
  EXPECT_EQ(worldGlobal("exited"), 1);
  int made = worldsMade();
  ASSERT_TRUE(runUntil([&] { return worldsMade() > made && !show_loading_screen; }));
  EXPECT_EQ(cur_game_mode, play_mode);
  EXPECT_EQ(worldGlobal("generated"), 1);
}

// A world read from its file after another world's generation failed is that
// world: its next save writes it, in a universe (entered from the screen) as in
// a game without one (loaded from its slot).
TEST_F(Universe, AWorldReadFromItsFileAfterAFailedGenerationIsSaved) {
  const std::string script = readFile(dir / "gen/main.nut");
  const std::string failing = "function generate_world(name) { throw \"x\" }\n";
  struct Case {
    const char* name;
    int slot;
    const char* worldFile;
    std::function<void()> failThenRead;
  } cases[] = {
      {"entered from the screen", 1, "w000",
       [&] {
         savedUniverse(0, 2);
         ASSERT_TRUE(runInWorld(failing.c_str()));
         fetch_world_script_hooks();
         set_game_mode(universe_mode);
         enter(1);
         leave_world();
         ASSERT_EQ(cur_game_mode, universe_mode) << errorBar();
         enter(0);
       }},
      {"loaded from its slot", 2, "world",
       [&] {
         startGame("sandbox", 2, "Sandbox");
         ASSERT_TRUE(save_game()) << errorBar();
         writeFile(dir / "gen/main.nut", script + failing);
         init_world_script("sandbox");
         start_new_world_game(1);
         ASSERT_TRUE(runUntil([] { return cur_game_mode == play_mode && !show_loading_screen; })) << errorBar();
         set_game_mode(nullptr);
         ASSERT_TRUE(load_saved_game(2)) << errorBar();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "saves");
    writeFile(dir / "gen/main.nut", script);
    set_error_message(nullptr);
    c.failThenRead();
    if (HasFatalFailure()) return;
    std::filesystem::remove(slotFile(c.slot, c.worldFile));
    EXPECT_TRUE(save_game()) << errorBar();
    EXPECT_TRUE(std::filesystem::exists(slotFile(c.slot, c.worldFile))) << errorBar();
    set_game_mode(nullptr);
  }
}

// A world read from its file is entered with world_state at its newest state:
// what the enter_world hook queues is queued there.
TEST_F(Universe, TheEnterWorldHookQueuesIntoAWorldReadFromItsFile) {
  savedUniverse(1, 2);
  sqbind::setGlobal(world_script_host.getVM(), "id77", GameObjId(77));
  ASSERT_TRUE(runInWorld("function enter_world() { world_state.removeLater(id77) }"));
  fetch_world_script_hooks();
  set_game_mode(universe_mode);
  enter(1);
  EXPECT_EQ(worldGlobal("generated"), 0);
  EXPECT_EQ(errorBar(), "");
  EXPECT_TRUE(cur_state->isRemoved(77));
}

// On the screen no world is stepped: world_state, and a handle on it kept in
// the world left (on its newest state or an older one, as a step before the
// last left it), are script errors there and queue nothing into the world
// left, which the next entry drops. Left by the menu or the warp alike; entered
// again, world_state queues as before.
TEST_F(Universe, OnTheScreenWorldStateSaysThereIsNoWorldAndQueuesNothing) {
  for (bool warp : {false, true}) {
    SCOPED_TRACE(warp ? "through the warp" : "through the menu");
    std::filesystem::remove_all(dir / "saves");
    savedUniverse(1, 2);
    SQVM* vm = world_script_host.getVM();
    sqbind::setGlobal(vm, "id5", GameObjId(5));
    sqbind::setGlobal(vm, "id6", GameObjId(6));
    set_game_mode(universe_mode);
    enter(1);
    ASSERT_TRUE(runInWorld("kept <- world_state"));
    GameObjWorldState* older = render_state_0;
    ASSERT_TRUE(older && older != cur_state && older->world == cur_state->world);
    set_world_state_global(vm, older);
    ASSERT_TRUE(runInWorld("kept_older <- world_state"));
    set_world_state_global(vm, cur_state);
    if (warp) {
      set_game_mode(warp_mode);
      for (int step = 0; step < 20; step++) warp_mode->update(0.05f);
    } else {
      leave_world();
    }
    ASSERT_EQ(cur_game_mode, universe_mode) << errorBar();
    GameObjWorldState* left = cur_state;
    ASSERT_TRUE(runInWorld(R"(
      fresh_error <- ""
      kept_error <- ""
      older_error <- ""
      try { world_state.removeLater(id5) } catch (e) { fresh_error = e }
      try { kept.removeLater(id5) } catch (e) { kept_error = e }
      try { kept_older.removeLater(id5) } catch (e) { older_error = e }
    )"));
    EXPECT_EQ(worldString("fresh_error"),
              "world_state: there is no world now; it is usable only while a world is made or played");
    const char* detached = "GameObjWorldState instance used after its native object was moved or freed";
    EXPECT_EQ(worldString("kept_error"), detached);
    EXPECT_EQ(worldString("older_error"), detached);
    EXPECT_FALSE(left->isRemoved(5));
    EXPECT_FALSE(older->isRemoved(5));
    enter(1);
    ASSERT_TRUE(runInWorld("world_state.removeLater(id6)"));
    EXPECT_TRUE(cur_state->isRemoved(6));
    set_game_mode(nullptr);
  }
}

TEST_F(Universe, AUniverseWithoutEnteredWorldFallsBackToTheMainMenu) {
  savedUniverse(1, 2);
  set_game_mode(universe_mode);
  enter(1);
  universe = sqbind::create_table(world_script_host.getVM(), 0);
  leave_world();
  EXPECT_EQ(errorBar().rfind("Error in world script:\n", 0), 0u) << errorBar();
  EXPECT_TRUE(runUntil([] { return cur_game_mode == main_menu_mode && !show_loading_screen; }));
}

TEST_F(Universe, TheWarpLeavesOnceAtItsTwentiethStep) {
  startGame("sandbox", 2, "Sandbox");
  set_game_mode(warp_mode);
  int made = worldsMade();
  for (int step = 1; step <= 25; step++) {
    warp_mode->update(0.05f);
    EXPECT_EQ(worldGlobal("exited"), step < 20 ? 0 : 1) << step;
  }
  ASSERT_TRUE(runUntil([&] { return worldsMade() > made && !show_loading_screen; }));
  EXPECT_EQ(cur_game_mode, play_mode);
  EXPECT_EQ(worldGlobal("generated"), 1);
}

// An explore game whose world script fails to load, or makes no universe, is
// still an explore game: it waits on the universe screen, empty, with the
// script's error on the bar, never in a world without a universe, and every
// way out of it holds.
class BrokenUniverse : public Universe {
 protected:
  const std::string loadError = "Error in world gen script:\ngen/main.nut(1,";
  std::string script;
  struct Breakage {
    const char* name;
    std::string script;
    std::string shown;  // the bar's start
  };
  std::vector<Breakage> breakages;
  void SetUp() override {
    Universe::SetUp();
    std::filesystem::create_directories(dir / "gameModes/explore");
    writeFile(dir / "gameModes/explore/info.nut", "game_mode_info <- { title = \"T\", hasUniverse = true }");
    script = readFile(dir / "gen/main.nut");
    breakages = {
        {"a script that does not compile", "local broken = (1 + ;\n" + script, loadError},
        {"a generate_universe that fails", script + "function generate_universe() { throw \"no\" }\n",
         "Error in universe gen script:\n"},
        {"a universe without worlds",
         script + "function generate_universe() { return { worlds = [], enteredWorld = -1 } }\n",
         "Error in universe gen script:\ngenerate_universe made no worlds"},
    };
  }
  void startBroken() { startBroken(breakages[0], 1); }
  void startBroken(const Breakage& b, int slot) {
    writeFile(dir / "gen/main.nut", b.script);
    cur_game_screen = &new_game_menu_double;  // where the game is started from
    init_world_script("explore");
    start_new_world_game(slot);
    ASSERT_TRUE(runUntil([] { return cur_game_mode == universe_mode && !show_loading_screen; }))
        << "no universe screen; the mode is " << (cur_game_mode == play_mode ? "play" : "another");
    ASSERT_TRUE(universe.isNull());
    ASSERT_EQ(errorBar().rfind(b.shown, 0), 0u) << errorBar();
    ASSERT_EQ(cur_game_screen, &universe_screen_double) << "the empty screen shows another GUI";
    ASSERT_EQ(universe_screen_double.shownWorlds, 0);
  }
  void mend() {
    writeFile(dir / "gen/main.nut", script);
    reload_world_script(true, false);
  }
};

TEST_F(BrokenUniverse, EveryWayOutOfTheEmptyScreenHolds) {
  struct Case {
    const char* name;
    std::function<void(BrokenUniverse&)> take;
    GameMode** lands;
  } cases[] = {
      {"leave world", [](BrokenUniverse&) { leave_world(); }, &universe_mode},
      {"the warp",
       [](BrokenUniverse&) {
         set_game_mode(warp_mode);
         for (int step = 0; step < 20; step++) warp_mode->update(0.05f);
       },
       &universe_mode},
      {"main menu", [](BrokenUniverse&) { go_to_main_menu(); }, &main_menu_mode},
      {"enter a world", [](BrokenUniverse&) {
         should_close_game_menu = true;
         universe_mode->update(0.05f);
       }, &main_menu_mode},
      {"a reload that still fails", [](BrokenUniverse&) { reload_world_script(true, false); }, &universe_mode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startBroken();
    if (HasFatalFailure()) return;
    const int made = worldsMade();
    c.take(*this);
    GameMode* lands = *c.lands;
    EXPECT_TRUE(runUntil([lands] { return cur_game_mode == lands && !show_loading_screen; })) << errorBar();
    EXPECT_TRUE(universe.isNull());
    if (lands == universe_mode) {
      EXPECT_EQ(worldsMade(), made) << "a world made without a universe";
      EXPECT_EQ(errorBar().rfind(loadError, 0), 0u) << errorBar();
    } else {
      EXPECT_NE(errorBar(), "");
    }
    set_game_mode(nullptr);
  }
}

// Nothing is saved over the slot's older game, at the start or by a Save,
// which writes nothing, not even the slot's folder: the script's error stays
// on the bar, the refusal under it, once however often the player saves.
TEST_F(BrokenUniverse, ASaveOnTheEmptyScreenWritesNothing) {
  const std::string refusal = "\nNothing was saved: the world script made no universe.";
  for (const Breakage& b : breakages) {
    for (int slot : {1, 2}) {
      SCOPED_TRACE(std::string(b.name) + ", slot " + std::to_string(slot));
      std::filesystem::remove_all(dir / "saves");
      writeFile(dir / "gen/main.nut", script);
      savedUniverse(1, 2);
      const auto older = allFiles();
      startBroken(b, slot);
      if (HasFatalFailure()) return;
      EXPECT_EQ(allFiles(), older);
      const std::string shown = errorBar();
      for (int save = 0; save < 2; save++) {
        EXPECT_FALSE(save_game());
        EXPECT_EQ(errorBar(), shown + refusal);
      }
      EXPECT_EQ(allFiles(), older);
      EXPECT_FALSE(std::filesystem::exists(dir / "saves/2"));
      set_game_mode(nullptr);
    }
  }
}

// A reload of the mended script makes the universe on the screen, or under the
// game menu opened over it, and the screen shows its worlds at once, the mode
// not entered again; the game goes on as any other: its worlds are entered and
// left through the menu or the warp.
// Made, it is saved at once over the slot's older game, as a new game's
// universe is at its start: quit there, the slot loads it.
TEST_F(BrokenUniverse, AReloadThatMendsMakesTheUniverseAndItsWorldsArePlayed) {
  for (bool underMenu : {false, true}) {
    for (bool warp : {false, true}) {
      SCOPED_TRACE(std::string(underMenu ? "under the menu, " : "on the screen, ") + (warp ? "the warp" : "leave"));
      std::filesystem::remove_all(dir / "saves");
      writeFile(dir / "gen/main.nut", script);
      savedUniverse(1, 2);
      startBroken();
      if (HasFatalFailure()) return;
      if (underMenu) set_game_mode(game_menu_mode);
      const int made = worldsMade(), screens = universe_screens;
      mend();
      ASSERT_TRUE(runUntil([] { return !show_loading_screen; }));
      EXPECT_EQ(worldsMade(), made) << "the reload made a world, not a universe";
      ASSERT_FALSE(universe.isNull());
      EXPECT_EQ(worlds.size(), 2);
      EXPECT_EQ(errorBar(), "");
      EXPECT_EQ(universe_screens, screens) << "the mode was entered again";
      EXPECT_EQ(universe_screen_double.shownWorlds, 2);
      std::vector<std::string> names;
      for (const auto& file : filesOf(1)) names.push_back(file.first);
      EXPECT_EQ(names, (std::vector<std::string>{"saves/1/info", "saves/1/uni"}));
      EXPECT_EQ(savedEnteredWorld(1), -1);
      if (underMenu) {
        set_game_mode(universe_mode);  // the menu's Resume
      } else {
        EXPECT_EQ(cur_game_screen, &universe_screen_double) << "the worlds are not shown";
      }
      enter(1);
      EXPECT_EQ(worldGlobal("generated"), 1);
      if (warp) {
        set_game_mode(warp_mode);
        for (int step = 0; step < 20; step++) warp_mode->update(0.05f);
      } else {
        leave_world();
      }
      EXPECT_EQ(cur_game_mode, universe_mode) << errorBar();
      EXPECT_EQ(savedEnteredWorld(1), -1);
      EXPECT_TRUE(std::filesystem::exists(slotFile(1, "w001")));
      set_game_mode(nullptr);
    }
  }
}

// The reload that mends the script drops the load error: a save after it
// keeps the bar empty, and the script's next error shows there.
TEST_F(BrokenUniverse, AReloadThatMendsLeavesNoLoadErrorBehind) {
  startBroken();
  if (HasFatalFailure()) return;
  script += "function exit_world() { throw \"later\" }\n";
  mend();
  ASSERT_TRUE(runUntil([] { return !show_loading_screen; }));
  EXPECT_TRUE(save_game()) << errorBar();
  EXPECT_EQ(errorBar(), "");
  exit_world();
  EXPECT_EQ(errorBar().rfind("Error in exit_world script:\n", 0), 0u) << errorBar();
}

// Where a universe is missing all the same (a script that dropped it), leaving
// a world saves nothing and returns to the empty screen.
TEST_F(Universe, LeavingAWorldWithoutAUniverseReturnsToTheEmptyScreen) {
  savedUniverse(1, 2);
  set_game_mode(universe_mode);
  enter(1);
  const auto saved = allFiles();
  release_universe_data();
  leave_world();
  EXPECT_EQ(cur_game_mode, universe_mode);
  EXPECT_EQ(allFiles(), saved);
  set_game_mode(nullptr);
}

TEST(WarpClock, TheEffectAdvancesAtMostOncePerTenMilliseconds) {
  WarpMode warp;
  warp.start(nullptr);
  struct Frame {
    float stepBefore;  // dt of the steps since the last frame
    float t;
    float step;
    float effectTime;
  } frames[] = {
      {0, 0.005f, 0, 0},          {0, 0.0099f, 0, 0},      {0, 0.01f, 0.01f, 0.01f},
      {0, 0.015f, 0, 0.01f},      {0.05f, 0.0f, 0.04f, 0.05f},  // across a step
      {0, 0.004f, 0, 0.05f},      {0, 0.03f, 0.03f, 0.08f},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.t);
    if (f.stepBefore > 0) warp.lastT -= f.stepBefore;
    EXPECT_NEAR(warp.advance(f.t), f.step, 1e-6f);
    EXPECT_NEAR(warp.effectTime, f.effectTime, 1e-6f);
  }
}

}  // namespace
