// The world script's view of the module: the game-object classes, with a model
// setter that reaches the renderer's model registry.
#include "gameobjScript/gameobjClasses.h"
#include "gen/gameobjScript.h"
#include "squirrel/sqbind_class.h"
#include "standIn.h"

namespace stand_in {

namespace {

// RigidModel.setModel(name): the name is stored and the model taken from the
// renderer's registry at once, since objects that scripts make are never
// loaded and no later pass grabs for them. The registry is the renderer's,
// which the module links and the shared class binding's other users do not.
SQInteger set_model(SQVM* vm) {
  SQUserPointer self = nullptr;
  const SQChar* name = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, 1, &self, sqbind::ClassTag<RigidModel>::tag(), SQTrue)) || !self)
    return sq_throwerror(vm, "setModel: not a RigidModel");
  if (sq_gettop(vm) != 2 || SQ_FAILED(sq_getstring(vm, 2, &name)))
    return sq_throwerror(vm, "setModel: expected a model name");
  auto* model = static_cast<RigidModel*>(self);
  model->setModel(name);
  model->grabModel();
  return 0;
}

void bind_model_setter(SQVM* vm) {
  sq_pushroottable(vm);
  sq_pushstring(vm, "RigidModel", -1);
  SQRESULT found = sq_get(vm, -2);
  ASSERT(SQ_SUCCEEDED(found));
  sq_pushstring(vm, "setModel", -1);
  sq_newclosure(vm, &set_model, 0);
  SQRESULT added = sq_newslot(vm, -3, SQFalse);
  ASSERT(SQ_SUCCEEDED(added));
  sq_pop(vm, 2);
}

}  // namespace

void bind_gameobj(SQVM* vm) {
  bind_gameobj_classes(vm);
  bind_model_setter(vm);
}

}  // namespace stand_in
