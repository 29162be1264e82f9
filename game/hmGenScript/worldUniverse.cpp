// Generating the universe and entering and leaving a world through the world
// script's hooks. Their errors show with prefixes of their own.
#include <clocale>
#include <cstdio>
#include <ctime>

#include "gameplayModes.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjScript.h"
#include "gen/gameobjWorldState.h"
#include "gen/worldStateGlobal.h"
#include "loadingScreen.h"
#include "misc/qy_log.h"
#include "misc/qy_random.h"
#include "misc/qy_time.h"
#include "scriptErrors.h"
#include "sound.h"
#include "universe.h"
#include "worldScriptHooks.h"
#include "worldScriptHost.h"
#include "worldVmEntry.h"

namespace {

// The state being prepared goes before the current one; null when there is neither.
GameObjWorldState* newest_state() { return new_state ? new_state : cur_state; }

// "%F %T" of the local time, in the "C" locale whatever the process's is.
void format_now(char (&buf)[64]) {
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  // The locale object is handed straight to strftime_l, so the process's own locale is never
  // switched; it has to be freed afterwards. The text takes 19 characters and the closing zero.
  locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  strftime_l(buf, sizeof buf, "%F %T", &local, c);
  freelocale(c);
}

// Reads the title from the world VM but builds the table in scratch_vm, so the info doesn't belong
// to the VM that close_world_script closes at a mode switch.
sqbind::SqObject new_game_info(SQVM* vm) {
  sqbind::SqObject info = sqbind::getGlobal<sqbind::SqObject>(vm, "game_mode_info");
  char when[64], name[512];
  format_now(when);
  // Cut to 511 characters; as the title comes first, a very long one pushes out the time and what
  // follows it.
  snprintf(name, sizeof name, "%s, started %s in v0.46.0", info.getSlot<const char*>("title"), when);
  if (!scratch_vm) throw_script_error("no scratch VM for the game info");
  sqbind::SqObject made = sqbind::create_table(scratch_vm, 2);
  made.setSlot("name", static_cast<const char*>(name));
  made.setSlot("mode", game_mode_id.ptr());
  return made;
}

// A universe without a world to enter would leave its screen empty and silent.
bool has_worlds(const sqbind::SqObject& made) {
  if (!made.isTable() || !made.has("worlds")) return false;
  sqbind::SqObject worlds = made.getSlot<sqbind::SqObject>("worlds");
  // The type is checked before the size, so a table under "worlds" is refused even when it has
  // entries.
  return sq_isarray(worlds.obj) && worlds.size() > 0;
}

// The universe in play, and its game's info, stay until the new one is made
// whole: a script that fails replaces nothing.
void run_universe_script(SQVM* vm) {
  // Logged before the hook runs, so the seed is on record even when the script fails.
  debug("game_rnd_seed=%llu;", static_cast<unsigned long long>(game_rnd_seed.load()));
  sqbind::SqFunc<sqbind::SqObject>& hook = world_script_hooks.generate_universe;
  if (hook.isNull()) throw_script_error("No 'generate_universe' function in script");
  sqbind::SqObject made = hook();
  if (!has_worlds(made))
    throw_script_error("generate_universe made no worlds: its table's \"worlds\" array is empty or missing");
  // Made while the old universe is still in place: an error here, such as a missing scratch VM,
  // leaves both the universe and its info as they were.
  sqbind::SqObject info = new_game_info(vm);
  // From here on the old universe is gone. The new table has to be assigned before
  // fetch_universe_data, which is given no argument.
  release_universe_data();
  universe = made;
  cur_game_info = info;
  fetch_universe_data();
  // Squirrel counts references, so tables that refer to each other outlive their last outside
  // user; collecting now, after the old universe was let go, frees such cycles.
  sq_collectgarbage(vm);
}

}  // namespace

bool generate_universe() {
  show_progress("Generating new universe...", -1.0f);
  int64_t start = get_time_since_start();
  stop_3d_sounds();
  WorldVmEntry entry;
  bool made = true;
  try {
    run_universe_script(world_script_host.getVM());
  } catch (const sqbind::SquirrelError& e) {
    show_world_script_error("Error in universe gen script:\n%s", e.msg);
    made = false;
  }
  // Reached after a failure too, so this line alone doesn't mean that a universe was made.
  debug("generated universe in %d ms", get_time_msec(get_time_since_start() - start));
  return made;
}

void make_new_game_info() {
  WorldVmEntry entry;
  try {
    // Assigned only once new_game_info has returned, so after an error cur_game_info keeps its
    // former value.
    cur_game_info = new_game_info(world_script_host.getVM());
  } catch (const sqbind::SquirrelError& e) {
    show_world_script_error("Error in the game's info:\n%s", e.msg);
  }
}

void enter_world() {
  SQVM* vm = world_script_host.getVM();
  if (!vm) return;
  WorldVmEntry entry;
  try {
    // Set before the hook is called, so the script's world state is already the one being entered.
    set_world_state_global(vm, newest_state());
    if (world_script_hooks.enter_world.isNull()) debug("WARNING: no enter_world function in script");
    else world_script_hooks.enter_world();
  } catch (const sqbind::SquirrelError& e) {
    show_world_script_error("Error in enter_world script:\n%s", e.msg);
  }
}

void exit_world() {
  SQVM* vm = world_script_host.getVM();
  debug("exit_world: cur_state=%p new_state=%p", static_cast<void*>(cur_state), static_cast<void*>(new_state));
  if (!vm) return;
  WorldVmEntry entry;
  try {
    // Set anew, because new_state and cur_state may have changed since the world was entered.
    set_world_state_global(vm, newest_state());
    if (world_script_hooks.exit_world.isNull()) debug("WARNING: no exit_world function in script");
    else world_script_hooks.exit_world();
    // Also runs when the script has no exit_world, but an error raised by the hook skips it. The
    // state is looked up again after the hook, and without one there is nothing to pass.
    if (gameobj_func_table.add_remove_objects && newest_state()) gameobj_func_table.add_remove_objects(newest_state());
  } catch (const sqbind::SquirrelError& e) {
    show_world_script_error("Error in exit_world script:\n%s", e.msg);
  }
}
