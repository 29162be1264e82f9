/*
 * Saves and loads script values and function handles against the world script's VM, throwing a
 * stream exception when a VM is needed and none is running.
 */
#include "scriptData.h"
#include "sqioFormat.h"
#include "worldScriptVm.h"

namespace {

SQVM* world_vm_for_output() {
  SQVM* vm = get_world_script_vm();
  if (!vm) throw_output("the world script is not running");
  return vm;
}

SQVM* world_vm_for_input(InputStream& in) {
  SQVM* vm = get_world_script_vm();
  if (!vm) throw_input(in, "the world script is not running");
  return vm;
}

}  // namespace

void serialize(HSQOBJECT value, OutputStream& out) {
  save_script_data(sqbind::SqObject(value, world_vm_for_output()), out);
}

void deserialize(HSQOBJECT& value, InputStream& in) { load_script_data(value, in, world_vm_for_input(in)); }

void serialize(sqbind::SqFunc<int>& func, OutputStream& out) { save_script_data(func.func, out); }

void deserialize(sqbind::SqFunc<int>& func, InputStream& in) {
  SQVM* vm = world_vm_for_input(in);
  HSQOBJECT raw;
  load_script_data(raw, in, vm);
  sqbind::SqObject value(raw, vm);
  // Released only after value was built from raw, so the object stays referenced throughout.
  sq_release(vm, &raw);
  // A saved null stands for an unset function; without this branch it would fail the closure test
  // below.
  if (value.isNull()) {
    func = sqbind::SqFunc<int>();
    return;
  }
  if (!sq_isclosure(value.obj) && !sq_isnativeclosure(value.obj)) throw_input(in, "saved function is not a function");
  func.set(vm, value);  // `this` is a weak reference to the root table
}
