// Generating a world end to end on the task system: the world script of a
// scratch gameplay mode, the scene's first step over a double of the module
// (its step clones the state, as the module's does), and the switch of states.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "gameModes.h"
#include "gameplayModes.h"
#include "gen/earthsea.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjScript.h"
#include "gen/gameobjWorldState.h"
#include "fileNotify.h"
#include "guiQueue.h"
#include "guiScreen.h"
#include "hmData.h"
#include "idleGameMode.h"
#include "loadingScreen.h"
#include "misc/qy_messages.h"
#include "misc/qy_paths.h"
#include "moduleScreens.h"
#include "mtask/multiTask.h"
#include "physfsScratch.h"
#include "sound.h"
#include "universe.h"
#include "worldGeneration.h"
#include "worldScriptHost.h"

namespace {

std::vector<std::unique_ptr<EarthseaData>>* blocks = nullptr;
GameObjWorld* world = nullptr;
int added_removed = 0;

// Every byte in use, as a block the module kept from an older world.
EarthseaData* alloc_block() {
  blocks->push_back(std::make_unique<EarthseaData>());
  memset(static_cast<void*>(blocks->back().get()), 0xA5, sizeof(EarthseaData));
  return blocks->back().get();
}
void new_world() {
  delete world;
  world = new GameObjWorld;
  cur_state = new GameObjWorldState(world);
  world->addState(cur_state);
  new_state = render_state_0 = render_state_1 = nullptr;
}
// The step: new_state as a clone of cur_state, the land copied into it.
MultiTask* step_graph() {
  return new FuncTask("clone", [](FuncTask*) {
    new_state = new GameObjWorldState(*cur_state);
    world->addState(new_state);
    memcpy(new_state->getEarthsea()->data->hmap, cur_state->getEarthsea()->data->hmap, sizeof(float) * HMAP_CELLS);
    return MultiTask::KILL;
  });
}
void count_add_remove(GameObjWorldState*) { added_removed++; }
// The module's binding of the world-state class, which "world_state" needs.
void bind_world_state_class(SQVM* vm) { sqbind::ClassBinder<GameObjWorldState>(vm, "GameObjWorldState", nullptr); }

class WorldGeneration : public PhysfsScratch {
 protected:
  std::vector<std::unique_ptr<EarthseaData>> made;

  void SetUp() override {
    PhysfsScratch::SetUp();
    blocks = &made;
    added_removed = 0;
    gameobj_func_table.alloc_earthsea = alloc_block;
    gameobj_func_table.new_gameobj_world = new_world;
    gameobj_func_table.update_gameobj = step_graph;
    gameobj_func_table.add_remove_objects = count_add_remove;
    gameobj_func_table.bind_gameobj = bind_world_state_class;
    init_scratch_vm();
    set_error_message(nullptr);
  }
  void TearDown() override {
    close_world_script();
    close_scratch_vm();
    delete world;
    world = nullptr;
    cur_state = new_state = render_state_0 = render_state_1 = nullptr;
    gameobj_func_table = GameObjFuncTable{};
    earthsea_pool.clear();
    blocks = nullptr;
    set_error_message(nullptr);
    PhysfsScratch::TearDown();
  }
  void openMode(const std::string& script) {
    std::filesystem::create_directories(dir / "gen");
    std::ofstream(dir / "gen/main.nut") << "game_mode_info <- { title = \"T\" }\n" << script;
    std::ofstream(dir / "gen/palettes.csv") << "name,ground\nmeadow,0x10\n";
    init_world_script("test");
  }
  // Schedules the pair and runs tasks here until both finished.
  void generate(const char* name) {
    MultiTask* main = do_generate_world(name);
    DummyTask done("done");
    done.addSub(main);
    done.schedule();
    while (!done.isFinished()) MultiTask::processTasks(false, 0);
  }
  // Runs tasks here until the loading screen's follow-up took it down.
  void finishLoading() {
    for (int i = 0; i < 1000000 && show_loading_screen; i++) MultiTask::processTasks(false, 0);
  }
  std::string errorBar() {
    std::lock_guard lock(error_message_mutex);
    return error_message_text.num ? std::string(error_message_text.data) : std::string();
  }
};

TEST_F(WorldGeneration, WithoutTheHookTheWorldIsFlatAndStepped) {
  openMode("");
  generate("game");
  EXPECT_EQ(errorBar(), "Error in world gen script:\nNo 'generate_world' function in script");
  ASSERT_NE(cur_state, nullptr);
  EXPECT_EQ(cur_state, render_state_1);
  EXPECT_NE(render_state_0, cur_state);  // the generated state before its step
  EXPECT_EQ(new_state, nullptr);
  EXPECT_EQ(added_removed, 1);
  EXPECT_TRUE(show_loading_screen);  // the caller's follow-up takes it down
  // Every cell reset, whatever the block held before.
  const EarthseaData* w = render_state_0->getEarthsea()->data;
  int flat = 0, dry = 0, bare = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    flat += w->hmap[i] == 0.0f && w->targetHmap[i] == 0.0f;
    dry += w->water[i].word == 0 && w->water[i].flowX == 0 && w->water[i].flowZ == 0;
    bare += w->surface[i].color == 0xFF808080u && w->surface[i].topColor == 0 && w->surface[i].building == 0;
  }
  EXPECT_EQ(flat, HMAP_CELLS);
  EXPECT_EQ(dry, HMAP_CELLS);
  EXPECT_EQ(bare, HMAP_CELLS);
}

TEST_F(WorldGeneration, ScriptGetsItsNameAndTargetsFollowTheLand) {
  openMode(
      "generated <- []\n"
      "function generate_world(name) { generated.append(name); flatten_circle(100, 100, 20, 5.0, 1.0, 1.0) }\n");
  char name[16];
  strcpy(name, "world 3");
  MultiTask* main = do_generate_world(name);
  strcpy(name, "overwritten");  // the pair keeps its own copy
  DummyTask done("done");
  done.addSub(main);
  done.schedule();
  while (!done.isFinished()) MultiTask::processTasks(false, 0);
  EXPECT_EQ(errorBar(), "");
  SQVM* vm = world_script_host.getVM();
  sq_pushroottable(vm);
  sqbind::SqObject root(vm, -1);
  sq_poptop(vm);
  auto generated = root.getSlot<sqbind::SqObject>("generated");
  ASSERT_EQ(generated.size(), 1);
  EXPECT_STREQ(generated.getSlot<const char*>(0), "world 3");
  const EarthseaData* w = render_state_0->getEarthsea()->data;
  EXPECT_GT(w->hmap[hmap_index(100, 100)], 4.0f);
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(w->targetHmap[i], w->hmap[i]) << i;
}

// The music instance's event path, "" without music.
std::string music_path() {
  if (!cur_music) return "";
  FMOD::Studio::EventDescription* d = nullptr;
  char path[128] = "";
  int len = 0;
  if (cur_music->getDescription(&d) != FMOD_OK || d->getPath(path, sizeof path, &len) != FMOD_OK) return "?";
  return path;
}

class WorldSounds : public WorldGeneration {
 protected:
  void SetUp() override {
    WorldGeneration::SetUp();
    std::filesystem::create_directories(dir / "sound");
    std::ofstream(dir / "sound/main.bank") << "QYBANK 1\nevent event:/sound/enter_world 1\n"
                                              "event event:/sound/hum 5\nevent event:/music/world 60\n"
                                              "event event:/music/menu 60\n";
    testing::internal::CaptureStdout();
    init_fmod();
    testing::internal::GetCapturedStdout();
    openMode("function generate_world(name) {}\n");
  }
  void TearDown() override {
    stop_3d_sounds();
    start_music(nullptr);
    fmod_system->release();
    fmod_system = nullptr;
    WorldGeneration::TearDown();
  }
  // A 3D sound playing, tracked for the world's wrap.
  void playHum() {
    ASSERT_NE(play_sound_event(get_sound_event("hum"), make_vec4(1, 2, 3, 1), make_vec4(0, 0, 0, 0)), nullptr);
    ASSERT_EQ(playing_3d_sounds.num, 1);
  }
};

TEST_F(WorldSounds, TheMainMenuWorldStops3dSoundsAndStartsNoMusic) {
  start_music("menu");
  playHum();
  int before = fmod_system->liveInstanceCount();
  generate("main_menu");
  EXPECT_EQ(playing_3d_sounds.num, 0);
  EXPECT_EQ(fmod_system->liveInstanceCount(), before);  // nothing new plays
  EXPECT_EQ(music_path(), "event:/music/menu");
}

TEST_F(WorldSounds, OtherWorldsPlayTheEntrySoundAndTheWorldMusic) {
  start_music("menu");
  playHum();
  int before = fmod_system->liveInstanceCount();
  generate("game");
  // The entry sound and the new music (the old music stopped, freed at the next update).
  EXPECT_EQ(fmod_system->liveInstanceCount(), before + 2);
  EXPECT_EQ(music_path(), "event:/music/world");
  EXPECT_EQ(playing_3d_sounds.num, 1);  // the world's own sounds go on
}

// The reload re-runs the changed script, then regenerates the "game" world
// behind the loading screen, which its follow-up takes down.
TEST_F(WorldGeneration, AReloadRunsTheChangedScriptAndRegeneratesTheGameWorld) {
  openMode("function generate_world(name) { flatten_circle(100, 100, 20, 2.0, 1.0, 1.0) }\n");
  generate("game");
  EXPECT_LT(render_state_0->getEarthsea()->data->hmap[hmap_index(100, 100)], 3.0f);
  std::ofstream(dir / "gen/main.nut") << "game_mode_info <- { title = \"T\" }\n"
                                          "generated_as <- null\n"
                                          "function generate_world(name) { generated_as = name;"
                                          " flatten_circle(100, 100, 20, 9.0, 1.0, 1.0) }\n";
  show_loading_screen = false;
  reload_world_script(true, false);
  EXPECT_TRUE(show_loading_screen);
  for (int i = 0; i < 100000 && show_loading_screen; i++) MultiTask::processTasks(false, 0);
  EXPECT_FALSE(show_loading_screen);
  EXPECT_EQ(errorBar(), "");
  EXPECT_GT(render_state_0->getEarthsea()->data->hmap[hmap_index(100, 100)], 8.0f);
  SQVM* vm = world_script_host.getVM();
  sq_pushroottable(vm);
  sqbind::SqObject root(vm, -1);
  sq_poptop(vm);
  EXPECT_STREQ(root.getSlot<const char*>("generated_as"), "game");
}

// A reload whose script fails to load, in its own file or in one it includes,
// replaces nothing of the world in play: no world is made, the error shows on
// the bar, and the hooks stay the old script's until a reload runs clean.
TEST_F(WorldGeneration, AFailedReloadShowsTheErrorAndKeepsTheWorld) {
  const std::string raising = "function generate_world(name) { flatten_circle(100, 100, 20, 5.0, 1.0, 1.0) }\n";
  const std::string lowering = "function generate_world(name) { flatten_circle(100, 100, 20, 1.0, 1.0, 1.0) }\n";
  struct Case {
    const char* name;
    std::string main, mod;
    const char* shown;
  } cases[] = {
      {"a main file that does not compile", lowering + "function (", "", "gen/main.nut(3,11): error: expected"},
      {"a throw at load", lowering + "throw \"at load\"", "", "gen/main.nut(3): at load"},
      {"a missing include", "include(\"gen/mdo.nut\")\n" + lowering, "",
       "gen/main.nut(2): can't read script file 'gen/mdo.nut'"},
      {"an include that does not compile", "include(\"gen/mod.nut\")\n" + lowering, "local = 3",
       "gen/mod.nut(1,7): error: expected"},
  };
  std::filesystem::create_directories(dir / "gen");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / "gen/mod.nut") << "mod <- 1\n";
    openMode("include(\"gen/mod.nut\")\n" + raising);
    generate("game");
    show_loading_screen = false;
    GameObjWorldState* played = cur_state;
    std::ofstream(dir / "gen/main.nut") << "game_mode_info <- { title = \"T\" }\n" << c.main;
    if (!c.mod.empty()) std::ofstream(dir / "gen/mod.nut") << c.mod;
    reload_world_script(true, false);
    EXPECT_FALSE(show_loading_screen) << "a world is made";
    EXPECT_EQ(cur_state, played);
    EXPECT_EQ(errorBar().rfind(std::string("Error in world gen script:\n") + c.shown, 0), 0u) << errorBar();
    generate("game");  // by the old hook
    EXPECT_GT(cur_state->getEarthsea()->data->hmap[hmap_index(100, 100)], 4.0f);
    close_world_script();
  }
}

// A script that failed at the mode's switch skipped the palettes and the
// mode's description; the reload that runs the mended script reads them, so
// the world it generates can use the palettes.
TEST_F(WorldGeneration, AScriptBrokenAtTheSwitchIsMendedByAReload) {
  std::filesystem::create_directories(dir / "gen");
  std::ofstream(dir / "gen/palettes.csv") << "name,ground\nmeadow,16\n";
  std::ofstream(dir / "gen/main.nut") << "function generate_world(name) {\n";
  init_world_script("test");
  ASSERT_EQ(errorBar().rfind("Error in world gen script:\n", 0), 0u) << errorBar();
  std::ofstream(dir / "gen/main.nut")
      << "game_mode_info <- { title = \"T\", worldSimAfterLeaveTime = 4 }\n"
         "function generate_world(name) { flatten_circle(100, 100, 20, world_palettes.meadow.ground, 1.0, 1.0) }\n";
  reload_world_script(true, false);
  for (int i = 0; i < 100000 && show_loading_screen; i++) MultiTask::processTasks(false, 0);
  EXPECT_EQ(errorBar(), "");
  EXPECT_EQ(world_sim_after_leave_time, 4.0f);
  EXPECT_TRUE(game_mode_has_saves);
  EXPECT_GT(render_state_0->getEarthsea()->data->hmap[hmap_index(100, 100)], 15.0f);
}

// A misspelt include, at the mode's switch or in a reload, shows on the error
// bar with the name it gives, also after the world it leaves without its
// generate_world was made; the reload that mends it clears the bar.
TEST_F(WorldGeneration, AMisspeltIncludeShowsOnTheErrorBarUntilAReloadMendsIt) {
  const std::string misspelt = "include(\"gen/lakse.nut\")\nfunction generate_world(name) {}\n";
  struct Case {
    const char* when;
    std::string atSwitch, atReload;
  } cases[] = {
      {"at the switch", misspelt, ""},
      {"in a reload", "function generate_world(name) {}\n", misspelt},
  };
  std::filesystem::create_directories(dir / "gen");
  std::ofstream(dir / "gen/lakes.nut") << "lakes <- 3\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    set_error_message(nullptr);
    openMode(c.atSwitch);
    generate("game");
    if (!c.atReload.empty()) {
      EXPECT_EQ(errorBar(), "");
      std::ofstream(dir / "gen/main.nut") << "game_mode_info <- { title = \"T\" }\n" << c.atReload;
      reload_world_script(true, false);
      finishLoading();
    }
    EXPECT_EQ(errorBar(), "Error in world gen script:\ngen/main.nut(2): can't read script file 'gen/lakse.nut'");
    std::ofstream(dir / "gen/main.nut") << "game_mode_info <- { title = \"T\" }\ninclude(\"gen/lakes.nut\")\n"
                                            "function generate_world(name) {}\n";
    reload_world_script(true, false);
    finishLoading();
    EXPECT_EQ(errorBar(), "");
    EXPECT_EQ(sqbind::getGlobal<int>(world_script_host.getVM(), "lakes"), 3);
  }
}

// A reload shows its first error with its place: a file already run that no
// longer compiles or throws, or one it includes first that does not compile,
// as the mode's switch does. The world made after it keeps it on the bar, also
// where it fails for want of what a skipped file defined. A file a console line
// included before, mended since, is not the reload's error.
TEST_F(WorldGeneration, AReloadShowsItsFirstErrorWithItsPlace) {
  const std::string main = "include(\"gen/mod.nut\")\nfunction generate_world(name) { mod_fn() }\n";
  struct Case {
    const char* file;
    std::string text;
    const char* shown;
  } cases[] = {
      {"gen/main.nut", main + "function (", "gen/main.nut(4,11): error: expected 'IDENTIFIER'"},
      {"gen/mod.nut", "function mod_fn() {}\nlocal = 3", "gen/mod.nut(2,8): error: expected 'IDENTIFIER'"},
      {"gen/mod.nut", "function mod_fn() {}\nthrow \"mod broken\"", "gen/mod.nut(2): mod broken"},
      {"gen/main.nut", "include(\"gen/new.nut\")\nfunction generate_world(name) { new_fn() }\n",
       "gen/new.nut(2,15): error: expected 'IDENTIFIER'"},
  };
  std::filesystem::create_directories(dir / "gen");
  std::ofstream(dir / "gen/new.nut") << "function new_fn() {}\nfunction local = 3\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::ofstream(dir / "gen/mod.nut") << "function mod_fn() {}\n";
    openMode(main);
    std::ofstream(dir / c.file) << (c.file == std::string("gen/main.nut") ? "game_mode_info <- { title = \"T\" }\n" : "")
                                << c.text;
    reload_world_script(true, false);
    finishLoading();
    EXPECT_EQ(errorBar(), std::string("Error in world gen script:\n") + c.shown);
  }

  openMode("function generate_world(name) {}\n");
  SQVM* vm = world_script_host.getVM();
  std::ofstream(dir / "gen/typed.nut") << "function = 3\n";
  const char* line = "include(\"gen/typed.nut\")";
  ASSERT_TRUE(sqbind::compile_buffer(vm, line, int(strlen(line)), "console"));
  sq_pushroottable(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
  sq_pop(vm, 1);
  std::ofstream(dir / "gen/typed.nut") << "typed <- 1\n";
  reload_world_script(true, false);
  finishLoading();
  EXPECT_EQ(errorBar(), "");
}

// The palettes still missing when the reload mended the script: the mode's
// load stays pending, and the reload that reads the palettes reads the mode's
// description with them.
TEST_F(WorldGeneration, AModeLoadWaitsForThePalettesPastTheReloadThatMendedTheScript) {
  std::filesystem::create_directories(dir / "gen");
  std::ofstream(dir / "gen/main.nut") << "function generate_world(name) {\n";
  init_world_script("test");
  std::ofstream(dir / "gen/main.nut") << "game_mode_info <- { title = \"T\", worldSimAfterLeaveTime = 4 }\n"
                                          "function generate_world(name) {}\n";
  reload_world_script(true, false);
  finishLoading();
  EXPECT_EQ(errorBar(), "Error in world gen script:\ncan't open gen/palettes.csv");
  std::ofstream(dir / "gen/palettes.csv") << "name,ground\nmeadow,16\n";
  reload_world_script(false, true);
  finishLoading();
  EXPECT_EQ(errorBar(), "");
  EXPECT_EQ(world_sim_after_leave_time, 4.0f);
  EXPECT_TRUE(game_mode_has_saves);
  sqbind::SqObject palettes = sqbind::getGlobal<sqbind::SqObject>(world_script_host.getVM(), "world_palettes");
  EXPECT_EQ(palettes.getSlot<sqbind::SqObject>("meadow").getSlot<int>("ground"), 16);
}

// A modder's saves of the world script, each seen by the once-a-second check:
// the file system keeps whole seconds, so each save gets a second of its own.
class ScriptSaves : public WorldGeneration {
 protected:
  int saves = 0;

  static std::string raising(int height) {
    return "function generate_world(name) { flatten_circle(100, 100, 20, " + std::to_string(height) +
           ".0, 1.0, 1.0) }\n";
  }
  void save(int height) {
    std::ofstream(dir / "gen/main.nut") << "game_mode_info <- { title = \"T\" }\n" << raising(height);
    std::filesystem::last_write_time(dir / "gen/main.nut",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++saves));
    changed_files.push(String(get_real_path("gen/main.nut").buf));
  }
  void savePalettes(int ground) {
    std::ofstream(dir / "gen/palettes.csv") << "name,ground\nmeadow," << ground << "\n";
    std::filesystem::last_write_time(dir / "gen/palettes.csv",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++saves));
    changed_files.push(String(get_real_path("gen/palettes.csv").buf));
  }
  int paletteGround() {
    sqbind::SqObject palettes = sqbind::getGlobal<sqbind::SqObject>(world_script_host.getVM(), "world_palettes");
    return palettes.getSlot<sqbind::SqObject>("meadow").getSlot<int>("ground");
  }
  // The main loop's second: the check, the watcher's list cleared, then the
  // next step's start, which runs what was queued to run when safe.
  void secondPasses() {
    check_world_script_reload();
    clear_file_changes();
    destroy_queued_gui_elements();
  }
  float raisedHeight() { return render_state_0->getEarthsea()->data->hmap[hmap_index(100, 100)]; }
};

// Saves while the world is being made again wait for it (the script it runs is
// not re-run under it), then give one reload and one world: the last save's.
TEST_F(ScriptSaves, SavesDuringAGenerationGiveOneMoreWorldAfterIt) {
  openMode(raising(2));
  generate("game");
  show_loading_screen = false;
  added_removed = 0;
  save(5);
  secondPasses();
  ASSERT_TRUE(show_loading_screen);
  MultiTask::processTasks(true, 0);  // "wgen start": the script runs on the worker now
  save(7);
  secondPasses();
  save(9);
  secondPasses();
  finishLoading();
  EXPECT_EQ(added_removed, 1);
  EXPECT_NEAR(raisedHeight(), 5.0f, 0.5f);
  secondPasses();
  finishLoading();
  secondPasses();
  EXPECT_FALSE(show_loading_screen);
  EXPECT_EQ(added_removed, 2);
  EXPECT_NEAR(raisedHeight(), 9.0f, 0.5f);
  EXPECT_EQ(errorBar(), "");
}

// A palettes change seen while a world is made again is kept until the one
// reload after it, also when a script save comes in a later second (the
// watcher has forgotten the palettes by then).
TEST_F(ScriptSaves, APalettesChangeDuringAGenerationIsReadByTheReloadAfterIt) {
  for (bool scriptSavedAfter : {false, true}) {
    SCOPED_TRACE(scriptSavedAfter ? "a script save after it" : "alone");
    openMode(raising(2));
    generate("game");
    show_loading_screen = false;
    added_removed = 0;
    save(5);
    secondPasses();
    ASSERT_TRUE(show_loading_screen);
    savePalettes(32);
    secondPasses();
    if (scriptSavedAfter) save(7), secondPasses();
    finishLoading();
    EXPECT_EQ(paletteGround(), 16) << "read under the generation";
    secondPasses();
    finishLoading();
    secondPasses();
    EXPECT_FALSE(show_loading_screen);
    EXPECT_EQ(added_removed, 2);
    EXPECT_EQ(paletteGround(), 32);
    EXPECT_NEAR(raisedHeight(), scriptSavedAfter ? 7.0f : 5.0f, 0.5f);
    EXPECT_EQ(errorBar(), "");
    close_world_script();
  }
}

// A save seen in the second a world began to be made by something queued
// before the reload (the developer key, a menu) waits for that world too.
TEST_F(ScriptSaves, ASaveWaitsForAGenerationQueuedBeforeItsReload) {
  openMode(raising(2));
  generate("game");
  show_loading_screen = false;
  added_removed = 0;
  run_when_safe([] {
    show_loading_screen = true;
    auto* after = new FuncTask("after gen", [](FuncTask*) {
      show_loading_screen = false;
      return MultiTask::KILL;
    }, main_thread_id);
    after->addSub(do_generate_world("game"));
    after->schedule();
  });
  save(5);
  secondPasses();
  finishLoading();
  EXPECT_EQ(added_removed, 1);
  secondPasses();
  finishLoading();
  EXPECT_EQ(added_removed, 2);
  EXPECT_NEAR(raisedHeight(), 5.0f, 0.5f);
}

// The module's universe screen: how many worlds the universe had when it was
// told to refresh.
struct RefreshedScreen : BaseGuiScreen {
  std::vector<int> worldCounts;
  void afterRestyle() override { worldCounts.push_back(worlds.isNull() ? -1 : worlds.size()); }
  void elementDestroyed(BaseGuiElement*) override {}
};

// In the universe mode a reload makes the changed script's universe, then the
// screen refreshes from it; no world is generated.
TEST_F(WorldGeneration, AReloadInTheUniverseModeRefreshesTheScreenFromTheNewUniverse) {
  const char* twoWorlds = "function generate_universe() { return { worlds = [{}, {}], enteredWorld = -1 } }\n";
  openMode(twoWorlds);
  IdleGameMode universeMode;
  universe_mode = cur_game_mode = &universeMode;
  RefreshedScreen screen;
  universe_screen = &screen;
  generate_universe();
  std::ofstream(dir / "gen/main.nut")
      << "game_mode_info <- { title = \"T\" }\n"
         "function generate_universe() { return { worlds = [{}, {}, {}], enteredWorld = -1 } }\n";
  show_loading_screen = false;
  reload_world_script(true, false);
  universe_screen = nullptr;
  universe_mode = cur_game_mode = nullptr;
  EXPECT_EQ(screen.worldCounts, std::vector<int>{3});
  EXPECT_FALSE(show_loading_screen);
  EXPECT_EQ(errorBar(), "");
}

class TaskSystem : public ::testing::Environment {
 public:
  void SetUp() override { init_multi_task(1); }
  void TearDown() override { close_multi_task(); }
};
const auto* task_system = ::testing::AddGlobalTestEnvironment(new TaskSystem);

}  // namespace
