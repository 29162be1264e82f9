// Script values held by components, and the Behavior component's data table and
// root. Every value lives in the world-script VM; see gameobjCopyOps.h.
#include "gen/gameobjWorldState.h"
#include "misc/qy_fatal.h"
#include "squirrel/sqbind.h"
#include "worldScriptVm.h"
#include "worldVmEntry.h"

void script_add_ref(ScriptSlot& v) {
  if (SQVM* vm = get_world_script_vm()) sq_addref(vm, &v);
}

void script_release(ScriptSlot& v) {
  if (SQVM* vm = get_world_script_vm()) sq_release(vm, &v);
  sq_resetobject(&v);
}

// Each state gets its own copy of a behaviour's data; a script error (a missing
// "deepcopy" included) leaves the copy sharing the source's table.
void script_deepcopy(ScriptSlot& v) {
  SQVM* vm = get_world_script_vm();
  if (!vm) return;
  WorldVmEntry entry;
  sq_addref(vm, &v);
  try {
    sqbind::SqFunc<sqbind::SqObject> deepcopy;
    deepcopy.set(vm, "deepcopy");
    sqbind::SqObject copy = deepcopy(sqbind::SqObject(v, vm));
    sq_addref(vm, &copy.obj);
    sq_release(vm, &v);
    static_cast<SQObject&>(v) = copy.obj;
  } catch (const sqbind::SquirrelError& e) {
    debug("Error in deepcopy of behavior data: %s", e.msg);
  }
}

ScriptSlot new_behavior_data() {
  ScriptSlot slot;
  SQVM* vm = get_world_script_vm();
  if (!vm) return slot;
  sqbind::SqObject data = sqbind::create_table(vm, 2);
  data.setSlot("timers", sqbind::create_table(vm, 0));
  data.setSlot("countdowns", sqbind::create_table(vm, 0));
  static_cast<SQObject&>(slot) = data.obj;
  sq_addref(vm, &slot);
  return slot;
}

void BehaviorFields::setBehavior(BaseBehavior* b) {
  if (b) b->addRef();
  BaseBehavior::release(behavior);
  behavior = b;
}

sqbind::SqObject BehaviorFields::getData(SQVM* vm) const { return sqbind::SqObject(data, vm); }
