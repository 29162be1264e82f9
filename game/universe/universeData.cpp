/*
 * Keeps the C++ handles to the script tables and the world script's globals in step, from
 * publishing the universe to dropping it.
 */
#include "gameplayModes.h"
#include "savedGames.h"
#include "universe.h"
#include "worldScriptHost.h"

sqbind::SqObject universe;
sqbind::SqObject worlds;
sqbind::SqObject cur_game_info;

void bind_universe(SQVM* vm) {
  sqbind::bindFunction(vm, &save_game, "save_game");
  sqbind::bindFunction(vm, &leave_world, "leave_world");
}

void fetch_universe_data() {
  // Without a "worlds" slot the previous handle stays, yet the global is still set, to null when
  // there is no universe.
  if (!universe.isNull() && universe.has("worlds")) worlds = universe.getSlot<sqbind::SqObject>("worlds");
  if (SQVM* vm = world_script_host.getVM()) sqbind::setGlobal(vm, "universe", universe);
}

void need_universe() {
  if (universe.isNull()) throw sqbind::SquirrelError("there is no universe: the world script made none");
}

void release_universe_data() {
  SQVM* vm = world_script_host.getVM();
  if (vm) {
    // The globals would otherwise keep the tables alive after their handles are released.
    sqbind::setGlobal(vm, "universe", sqbind::SqObject());
    sqbind::setGlobal(vm, "cur_world", sqbind::SqObject());
  }
  worlds.release(vm);
  universe.release(vm);
  cur_game_info.release(scratch_vm);
}
