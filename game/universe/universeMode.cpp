// Entering a world: the update builds "uni world finish" (main thread, switches
// to play) and "uni world load" (a worker: loads the world or generates and
// saves it), and a deferred call shows the loading screen and starts the load.
//
// Script errors of the universe table (a missing or wrong "enteredWorld" or
// "worlds") never leave these functions: they show as "Error in world script"
// and, the universe being unusable, the game goes back to the main menu.
#include <physfs.h>

#include <memory>
#include <string>

#include "appSettings.h"
#include "d3d_render.h"
#include "freeCamera.h"
#include "gameKeys.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "gen/worldStateGlobal.h"
#include "guiQueue.h"
#include "loadingScreen.h"
#include "mainLoop.h"
#include "mainMenu.h"
#include "misc/qy_log.h"
#include "misc/qy_messages.h"
#include "misc/qy_paths.h"
#include "moduleState.h"
#include "mtask/multiTask.h"
#include "atomicSave.h"
#include "savedGames.h"
#include "sound.h"
#include "universe.h"
#include "universeMode.h"
#include "window.h"
#include "worldGeneration.h"
#include "worldScriptHooks.h"
#include "worldScriptHost.h"
#include "worldVmEntry.h"

namespace {

UniverseMode universe_mode_object;

void show_script_error(const char* text) { show_world_script_error("Error in world script:\n%s", text ? text : ""); }

void call_module(gameobj_entry::Entry f) {
  if (f) f();
}

int entered_world() {
  WorldVmEntry entry;
  need_universe();
  return universe.getSlot<int>("enteredWorld");
}

// The world-script global "cur_world" = worlds[index].
void set_cur_world(int index) {
  WorldVmEntry entry;
  try {
    if (worlds.isNull()) throw sqbind::SquirrelError("the universe has no worlds");
    sqbind::setGlobal(world_script_host.getVM(), "cur_world", worlds.getSlot<sqbind::SqObject>(index));
  } catch (const sqbind::SquirrelError& e) {
    show_script_error(e.msg);
  }
}

void announce_world() {
  if (auto f = gameobj_func_table.show_screen_message) f("");
  if (auto f = gameobj_func_table.show_screen_sub_message) f("");
  play_sound_event("enter_world");
  start_music("world");
  if (auto post = gameobj_func_table.post_custom_str_event) post("enter_world");
}

// A world entered from the screen is played facing heading 0, level.
void face_entry_view() { freeCamHA = freeCamVA = freeCamBank = 0.0f; }

// From a worker: the main thread leaves the loading screen for the main menu.
void give_up_universe(const char* error) {
  show_script_error(error);
  (new FuncTask("uni give up", [](FuncTask*) {
    show_loading_screen = false;
    go_to_main_menu();
    return MultiTask::KILL;
  }, main_thread_id))->schedule();
}

// What the load task leaves for the finish task: the load message of a
// damaged world file, shown again over the world generated in its place.
using DamagedMessage = std::shared_ptr<std::string>;

FuncTask* new_finish_task(DamagedMessage damaged) {
  return new FuncTask("uni world finish", [damaged](FuncTask*) {
    reset_update_time();
    announce_world();
    face_entry_view();
    set_game_mode(play_mode);
    show_loading_screen = false;
    if (!damaged->empty()) set_error_message(damaged->c_str());
    return MultiTask::KILL;
  }, main_thread_id);
}

// An existing world file that did not load is kept as "w%03d.bad" before the
// new world overwrites it. What the player is told over the new world is
// returned: that it was made again, where the damaged file is and why it did
// not load.
std::string keep_damaged_world(int index) {
  char name[16];
  TempString<260> path = saved_game_path(cur_game_slot, sformat(name, "w%03d", index));
  if (cur_game_slot < 0 || index < 0 || slot_holds_older_game || !PHYSFS_exists(path)) return std::string();
  std::string why;
  {
    std::lock_guard lock(error_message_mutex);
    if (error_message_text.num) why = error_message_text.data;
  }
  std::string message = "The saved world was damaged, so it was made again from its seed.\n";
  char bad[300];
  if (rename_in_write_folder(path, sformat(bad, "%s.bad", path.buf))) {
    PathString kept = get_real_path(bad);
    message += std::string("The damaged file is kept as\n") + (kept.buf[0] ? kept.buf : bad) + "\n";
  }
  return message + why;
}

// A world entered anew: what stands on the bar but the refusal of the last
// world's save (it was that world's).
void clear_bar_for_new_world() {
  forget_save_refusal();
  clear_error_bar();
}

// A world whose enter_world failed is whole as generated, and saved as one:
// its file enters it again through that hook.
void generate_entered_world(int index, FuncTask* finish, const DamagedMessage& damaged) {
  *damaged = keep_damaged_world(index);
  clear_bar_for_new_world();
  auto* after = new FuncTask("uni after wgen", [](FuncTask*) {
    if (!world_generation_failed) save_game();
    return MultiTask::KILL;
  });
  after->addSub(do_generate_world("game"));
  finish->addSub(after);
  finish->schedule();
}

void load_entered_world(FuncTask* finish, const DamagedMessage& damaged) {
  int index;
  try {
    index = entered_world();
  } catch (const sqbind::SquirrelError& e) {
    delete finish;
    return give_up_universe(e.msg);
  }
  if (!load_world(index)) return generate_entered_world(index, finish, damaged);
  clear_bar_for_new_world();
  debug("loaded world #%d", index);
  set_cur_world(index);
  enter_world();
  finish->schedule();
}

void start_entering_world() {
  auto damaged = std::make_shared<std::string>();
  FuncTask* finish = new_finish_task(damaged);
  auto* load = new FuncTask("uni world load", [finish, damaged](FuncTask*) {
    load_entered_world(finish, damaged);
    return MultiTask::KILL;
  });
  run_when_safe([load] {
    // A world generated now is saved before the finish task runs: its file
    // holds the view it is entered with, not where the menu's camera turned.
    face_entry_view();
    show_loading_screen = true;
    show_progress("", -1.0f);
    load->schedule();
  });
}

// A game without a universe, loaded: its world, read from the file, is entered
// as a world generated is, so its script sets the world's own start again.
void start_without_universe() {
  reset_update_time();
  reset_fly_control();
  enter_world();
  set_game_mode(app_devmode ? dev_mode : play_mode);
  announce_world();
}

// No step runs on the screen: a world_state use would queue into the world
// left (or the main menu's), which entering a world drops unstepped.
void leave_world_state() {
  WorldVmEntry entry;
  set_no_world_state(world_script_host.getVM(), cur_state);
}

// A universe whose script failed leaves the screen empty, the error on the
// bar, until a reload that makes it.
void start_in_universe() {
  leave_world_state();
  call_module(gameobj_func_table.open_universe_gui);
  if (universe.isNull()) return;
  int w;
  try {
    w = entered_world();
  } catch (const sqbind::SquirrelError& e) {
    show_script_error(e.msg);
    return go_to_main_menu();
  }
  if (w < 0) return;
  if (!load_world(w)) {
    should_close_game_menu = true;
    return;
  }
  debug("loaded world #%d", w);
  set_cur_world(w);
  enter_world();
  set_game_mode(app_devmode ? dev_mode : play_mode);
}

}  // namespace

// The scene's pointer names this mode wherever this library is linked.
[[maybe_unused]] const bool universe_mode_registered = (universe_mode = &universe_mode_object, true);

void UniverseMode::start(GameMode*) {
  stop_3d_sounds();
  if (!game_mode_has_universe) return start_without_universe();
  start_in_universe();
}

void UniverseMode::finish(GameMode*) { call_module(gameobj_func_table.close_game_menu); }

// The screen is a menu: the cursor that mouse look hid in the world just left
// must show again and go where the player moves it.
void UniverseMode::update(float dt) {
  shouldHideMouse = false;
  if (auto f = gameobj_func_table.update_game_menu) f(dt);
  if (!should_close_game_menu) return handle_game_keys(true);
  start_entering_world();
}

void UniverseMode::beforeRender() { call_module(gameobj_func_table.game_menu_before_render); }

void UniverseMode::render(float) {
  if (fmod_system) fmod_system->update();
  set_wireframe(false);
  set_back_buffer_target();
  // Colour only: the back buffer has no depth surface, and a clear that asks
  // for depth fails whole, leaving the last frame under the map.
  clear_view_color(0x00001133);
}

void UniverseMode::renderUI(float t) {
  if (auto f = gameobj_func_table.draw_game_menu) f(t);
}

// The universe is the script's: a slot it broke is a script error, and the way
// out is the main menu.
static bool in_universe(void (*f)()) {
  try {
    WorldVmEntry entry;
    need_universe();
    f();
    return true;
  } catch (const sqbind::SquirrelError& e) {
    show_script_error(e.msg);
    go_to_main_menu();
    return false;
  }
}

void leave_world() {
  exit_world();
  if (!game_mode_has_universe) {
    clear_bar_for_new_world();
    reset_fly_control();
    auto* done = new FuncTask("uni leave world", [](FuncTask*) {
      set_game_mode(play_mode);
      show_loading_screen = false;
      return MultiTask::KILL;
    }, main_thread_id);
    done->addSub(do_generate_world("game"));
    done->schedule();
    return;
  }
  // No world was entered: back to the empty screen.
  if (universe.isNull()) return set_game_mode(universe_mode);
  if (!in_universe([] { universe.getSlot<int>("enteredWorld"); })) return;
  // A world whose save failed is not left: its progress would be lost. The
  // player plays on in it with the save's error on the bar. A failed
  // generation's stand-in has nothing to lose.
  if (game_mode_has_saves && world_generation_failed)
    show_save_refusal("The world was not saved: its generation failed. It is generated again when entered.");
  else if (!save_game()) {
    enter_world();
    set_game_mode(app_devmode ? dev_mode : play_mode);
    return;
  }
  if (!in_universe([] { universe.setExisting("enteredWorld", -1); })) return;
  save_game();
  set_game_mode(universe_mode);
}
