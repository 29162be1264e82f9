// Held script values (SqObject), slot access helpers and function references (SqFunc).
#include "misc/qy_fatal.h"
#include "squirrel/sqbind_func.h"

namespace sqbind {

// A weak reference is replaced by its target, or by null once the target is gone; other values are
// pushed as they are.
void push_deref(SQVM* vm, const SqObject& o) {
  sq_pushobject(vm, o.obj);
  if (sq_isweakref(o.obj)) {
    sq_getweakrefval(vm, -1);
    sq_remove(vm, -2);
  }
}

void SqObject::setWeakRef(SQVM* v, const SqObject& target) {
  if (sq_isweakref(target.obj)) {
    *this = SqObject(target.obj, v);  // referenced before the old value is dropped: target may be *this
    return;
  }
  sq_pushobject(v, target.obj);
  sq_weakref(v, -1);
  *this = SqObject(v, -1);
  // Pops both the target and the weak reference; this object now holds the latter.
  sq_pop(v, 2);
}

bool SqObject::has(const char* key) const { return hasSlot(vm, obj, key); }

bool hasSlot(SQVM* vm, HSQOBJECT table, const char* key) {
  SqObject holder(table, vm);
  push_deref(vm, holder);
  sq_pushstring(vm, key, -1);
  // A failed sq_get has already consumed the key, so just the holder is left to pop; on success
  // the value lies above it.
  if (SQ_FAILED(sq_get(vm, -2))) {
    sq_poptop(vm);
    return false;
  }
  sq_pop(vm, 2);
  return true;
}

int SqObject::size(SQVM* v) const {
  push_deref(v, *this);
  SQObjectType t = sq_gettype(v, -1);
  int n = t == OT_TABLE || t == OT_ARRAY || t == OT_STRING ? int(sq_getsize(v, -1)) : -1;
  sq_poptop(v);
  return n;
}

void* SqObject::toFuncPtr() const { return sq_objtofuncid(&obj); }

SqObject create_table(SQVM* vm, int initialSize) {
  sq_newtableex(vm, initialSize);
  SqObject o(vm, -1);
  sq_poptop(vm);
  return o;
}

SqObject create_array(SQVM* vm, int size) {
  sq_newarray(vm, size);
  SqObject o(vm, -1);
  sq_poptop(vm);
  return o;
}

void missing_slot(SQVM* vm, const char* what, const char* key) {
  debug("%s '%s' failed", what, key);
  throw SquirrelError(vm);
}

void SqFuncBase::unbind() {
  if (vm) {
    env.release(vm);
    func.release(vm);
  }
  vm = nullptr;
}

void SqFuncBase::bindEnv(SQVM* v, const SqObject& envObject) {
  unbind();
  vm = v;
  env.setWeakRef(v, envObject);
}

// The set forms hold their own reference to the given object first: it may be
// this SqFunc's `func` or `env`, which unbinding gives back.
void SqFuncBase::set(SQVM* v, const SqObject& function) {
  SqObject keep(function);
  sq_pushroottable(v);
  SqObject root(v, -1);
  sq_poptop(v);
  bindEnv(v, root);
  // Assigned after bindEnv, whose unbind releases the old func.
  func = SqObject(keep.obj, v);
}

void SqFuncBase::set(SQVM* v, const SqObject& envObject, const char* name) {
  SqObject keep(envObject);
  bindEnv(v, keep);
  push_deref(v, keep);
  sq_pushstring(v, name, -1);
  // Nothing is thrown for a missing name: func stays as unbind left it.
  if (SQ_SUCCEEDED(sq_get(v, -2))) {
    func = SqObject(v, -1);
    sq_poptop(v);
  }
  sq_poptop(v);
}

void SqFuncBase::set(SQVM* v, const char* name) {
  sq_pushroottable(v);
  SqObject root(v, -1);
  sq_poptop(v);
  set(v, root, name);
}

void SqFuncBase::setObj(const SqObject& object) { env.setWeakRef(vm, object); }

bool SqFuncBase::isNull() const {
  if (sq_isnull(func.obj) || sq_isnull(env.obj)) return true;
  // pushFunc refuses an env that isn't a weak reference, so such a function counts as null.
  if (!sq_isweakref(env.obj)) return true;
  sq_pushobject(vm, env.obj);
  sq_getweakrefval(vm, -1);
  bool dead = sq_gettype(vm, -1) == OT_NULL;
  sq_pop(vm, 2);
  return dead;
}

// Pushes the function and then its environment as `this`, the order sq_call needs; arguments go
// above them, before call().
void SqFuncBase::pushFunc() const {
  sq_pushobject(vm, func.obj);
  sq_pushobject(vm, env.obj);
  if (!sq_isweakref(env.obj)) throw SquirrelError("SqFunc: can't deref weakptr to object");
  sq_getweakrefval(vm, -1);
  sq_remove(vm, -2);
}

void SqFuncBase::call(int nargs) const {
  // The 1 is `this`: two arguments make 3 parameters. sq_call takes those off but leaves the
  // function, so on success the stack holds the function with the result above it.
  if (SQ_FAILED(sq_call(vm, 1 + nargs, SQTrue, SQTrue))) throw SquirrelError("SqFunc<> call failed");
}

}  // namespace sqbind
