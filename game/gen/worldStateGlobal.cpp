#include "gen/worldStateGlobal.h"

#include "gen/gameobjScript.h"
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
