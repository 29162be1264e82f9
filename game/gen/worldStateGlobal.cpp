/*
 * Keeps the script global world_state on either a live state or an object whose reads raise an
 * error. Setting a state guards its script instance under that state's handle key, and leaving a
 * world detaches instances by the same keys before the global is replaced. The per-step call takes
 * the first path once it knows the VM has the class, and logs a script error rather than passing
 * it on.
 */
#include "gen/worldStateGlobal.h"

#include "gen/gameobjScript.h"
#include "gen/gameobjWorldState.h"
#include "misc/qy_log.h"
#include "squirrel/sqbind.h"
#include "squirrel/sqbind_guard.h"
#include "worldScriptVm.h"
#include "worldVmEntry.h"

namespace {

// A tool's or a test's VM may lack the game logic's classes.
bool has_state_class(SQVM* vm) {
  SQInteger top = sq_gettop(vm);
  sq_pushregistrytable(vm);
  sq_pushuserpointer(vm, sqbind::ClassTag<GameObjWorldState>::tag());
  bool found = SQ_SUCCEEDED(sq_rawget(vm, -2)) && sq_gettype(vm, -1) == OT_CLASS;
  sq_settop(vm, top);
  return found;
}

SQInteger raise_no_world(SQVM* vm) {
  return sq_throwerror(vm, "world_state: there is no world now; it is usable only while a world is made or played");
}

// An instance of a class of its own whose every member read raises the error.
void push_no_world(SQVM* vm) {
  sq_newclass(vm, SQFalse);
  sq_pushstring(vm, "_get", -1);
  sq_newclosure(vm, &raise_no_world, 0);
  sq_newslot(vm, -3, SQFalse);
  sq_createinstance(vm, -1);
  // Drops the class from under its instance, so exactly one value is left for the caller's
  // sq_newslot at -3.
  sq_remove(vm, -2);
}

void detach_state_handles(GameObjWorldState* left) {
  if (!left) return;
  // A state outside a world has no sibling states to walk, so only its own handles are cut.
  if (!left->world) return sqbind::detach_instances(left->scriptHandleKey());
  for (GameObjWorldState* s : left->world->states) sqbind::detach_instances(s->scriptHandleKey());
}

}  // namespace

void set_world_state_global(SQVM* vm, GameObjWorldState* state) {
  sqbind::StackOnThrow restore(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, "world_state", -1);
  sqbind::push(vm, state);
  if (state) sqbind::guard_instance(vm, -1, state->scriptHandleKey());
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
}

void set_no_world_state(SQVM* vm, GameObjWorldState* left) {
  // Comes before the VM check, so the handles are cut even when vm is null.
  detach_state_handles(left);
  if (!vm) return;
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, "world_state", -1);
  push_no_world(vm);
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

void point_world_state_at_step(GameObjWorldState* state) {
  SQVM* vm = get_world_script_vm();
  if (!vm) return;
  WorldVmEntry entry;
  if (!has_state_class(vm)) return;
  try {
    set_world_state_global(vm, state);
  } catch (const sqbind::SquirrelError& e) {
    debug("world_state not set: %s", e.msg);
  }
}
