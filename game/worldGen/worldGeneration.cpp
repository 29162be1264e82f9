#include "worldGeneration.h"

#include <cstring>
#include <string>
#include <thread>

#include "gameMenuReturn.h"
#include "gameModes.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjScript.h"
#include "gen/gameobjWorldState.h"
#include "gen/worldStateGlobal.h"
#include "gen/worldSerial.h"
#include "guiQueue.h"
#include "guiScreen.h"
#include "hmData.h"
#include "hmRender.h"
#include "loadingScreen.h"
#include "mainLoop.h"
#include "misc/qy_log.h"
#include "misc/qy_messages.h"
#include "misc/qy_profiler.h"
#include "misc/qy_random.h"
#include "misc/qy_time.h"
#include "moduleScreens.h"
#include "mtask/parallelChunks.h"
#include "savedGames.h"
#include "sound.h"
#include "stepDriver.h"
#include "terrainNatives.h"
#include "universe.h"
#include "worldPalettes.h"
#include "worldScriptHooks.h"
#include "worldScriptHost.h"

int64_t world_gen_start_time = 0;

namespace {

void show_gen_error(const char* text) { show_world_script_error("Error in world gen script:\n%s", text ? text : ""); }

// False when the script did not make the world.
bool call_generate_world(const char* name) {
  ProfilerBlock block("call script wgen", 0);
  SQVM* vm = world_script_host.getVM();
  try {
    debug("game_rnd_seed=%llu;", static_cast<unsigned long long>(game_rnd_seed.load()));
    if (world_script_hooks.generate_world.isNull()) {
      // A load that failed before the hooks were fetched shows why on the bar;
      // the missing hook follows from it and would hide it.
      if (world_script_load_pending && has_error_message()) return false;
      throw sqbind::SquirrelError("No 'generate_world' function in script");
    }
    set_world_state_global(vm, cur_state);
    world_script_hooks.generate_world(name);
    sq_collectgarbage(vm);
    return true;
  } catch (const sqbind::SquirrelError& e) {
    show_gen_error(e.msg);
  }
  return false;
}

// Runs queued tasks on this thread until the step has finished, yielding when
// none was queued instead of polling at full speed.
void run_first_step() {
  DummyTask first("first update");
  first.addSub(new_update_world_task());
  first.schedule();
  int self = task_thread_index();
  while (!first.isFinished())
    if (!MultiTask::processTasks(false, self)) std::this_thread::yield();
}

void rotate_generated_states() {
  render_state_0 = cur_state;
  cur_state = render_state_1 = new_state;
  new_state = nullptr;
}

void start_world_sounds(const char* name) {
  if (name && strcmp(name, "main_menu") != 0) {
    play_sound_event("enter_world");
    start_music("world");
  } else {
    stop_3d_sounds();
  }
}

// The changes seen since the last reload. While the loading screen is up the
// world VM and the states belong to the generation (or the load) behind it:
// re-running the scripts then broke the script it was running, and a second
// generation raced the first. The changes wait until it is down and give one
// reload and one new world.
struct ReloadRequest {
  bool scripts = false;
  bool palettes = false;
  bool any() const { return scripts || palettes; }
};
ReloadRequest reload_request;

void run_requested_reload() {
  // A call queued before this one may have started a generation.
  if (show_loading_screen || !reload_request.any()) return;
  ReloadRequest taken = reload_request;
  reload_request = ReloadRequest{};
  reload_world_script(taken.scripts, taken.palettes);
}

// Until the first step has run the new world is nobody's: a close may give the
// worker up at a safe point, leaving the world out of play (and so unsaved).
void make_world(const char* name) {
  StoppableWork stoppable;
  gameobj_func_table.new_gameobj_world();
  world_serial++;
  HeightmapData::setBlock(cur_state->getEarthsea()->data);
  HeightmapData::reset();
  world_gen_player_pos = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
  world_generation_failed = !call_generate_world(name);
  memcpy(HeightmapData::target_hmap, HeightmapData::hmap, sizeof(float) * HMAP_CELLS);
  HeightmapRenderer::reset();
  show_progress("Taking first time step...", -1.0f);
  debug("first update after world gen...");
  int64_t stepStart = get_ref_time();
  run_first_step();
  debug("first update in %d ms", get_time_msec(get_ref_time() - stepStart));
}

// The reload's own error; an included file it went on past is the host's
// skippedError. The hooks stay the old script's until a reload runs clean.
String rerun_world_script(bool scriptsChanged, bool palettesChanged) {
  try {
    SQVM* vm = world_script_host.getVM();
    if (scriptsChanged) {
      if (!world_script_host.reload(true)) throw sqbind::SquirrelError(vm);
      if (world_script_host.skippedError.empty()) fetch_world_script_hooks();
    }
    if (world_script_load_pending)
      finish_world_script_load(vm);
    else if (palettesChanged)
      load_world_palettes(vm);
  } catch (const sqbind::SquirrelError& e) {
    return e.msg;
  }
  return String();
}

// The game menu opened over the screen counts as the screen: a world made
// there would be played as if the universe had one.
bool on_universe_screen() {
  GameMode* under = cur_game_mode == game_menu_mode ? game_menu_return_mode() : cur_game_mode;
  return under && under == universe_mode;
}

}  // namespace

void begin_world_generation() {
  show_loading_screen = true;
  show_progress("Generating new world...", -1.0f);
  world_gen_start_time = get_ref_time();
}

void run_world_generation(const char* name) {
  ProfilerBlock block("generate world", 0);
  make_world(name);
  enter_world();
  gameobj_func_table.add_remove_objects(new_state);
  rotate_generated_states();
  start_world_sounds(name);
  if (!universe.isNull()) fetch_universe_data();
  reset_update_time();
  debug("generated world in %d ms", get_time_msec(get_ref_time() - world_gen_start_time));
}

MultiTask* do_generate_world(const char* name) {
  std::string kept = name ? name : "";
  bool named = name != nullptr;
  auto* main = new FuncTask("wgen main", [kept, named](FuncTask*) {
    run_world_generation(named ? kept.c_str() : nullptr);
    return MultiTask::KILL;
  });
  main->addSub(new FuncTask("wgen start", [](FuncTask*) {
    begin_world_generation();
    return MultiTask::KILL;
  }, main_thread_id));
  return main;
}

void reload_world_script(bool scriptsChanged, bool palettesChanged) {
  set_error_message(nullptr);
  forget_world_script_errors();
  world_script_host.skippedError = "";  // a console line's include is not the reload's
  String error = rerun_world_script(scriptsChanged, palettesChanged);
  bool failed = !error.empty() || !world_script_host.skippedError.empty();
  show_world_script_load_error(error);
  // The game in play stays, on screen and in its slot, with the error on the bar.
  if (failed) return;
  if (on_universe_screen()) {
    if (!generate_universe()) return;
    save_new_universe();
    // The module's screen takes the new universe's worlds.
    if (universe_screen) universe_screen->afterRestyle();
    return;
  }
  show_loading_screen = true;
  auto* after = new FuncTask("after gen", [](FuncTask*) {
    show_loading_screen = false;
    return MultiTask::KILL;
  }, main_thread_id);
  after->addSub(do_generate_world("game"));
  after->schedule();
}

void check_world_script_reload() {
  if (!world_script_host.getVM()) return;
  // The watcher forgets its changes every second, so they are kept here.
  reload_request.scripts |= world_script_host.isModified();
  reload_request.palettes |= world_palettes_changed();
  if (reload_request.any() && !show_loading_screen) run_when_safe(run_requested_reload);
}
