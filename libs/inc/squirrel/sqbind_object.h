// SqObject: one counted reference to a script value, with the VM that holds it.
//
// Three words, passed by value. When `vm` is set the object holds one reference
// of `obj` on that VM (sq_addref / sq_release); when `vm` is null it holds
// nothing and `obj` is null. Every held reference must be released before its VM
// is closed. The value may be a weak reference: slot operations look through it
// to its target, which reads null once the target is gone.
#pragma once

#include "squirrel/sqbind_core.h"

namespace sqbind {

class SqObject {
 public:
  HSQOBJECT obj;
  SQVM* vm;

  SqObject() : vm(nullptr) { sq_resetobject(&obj); }
  SqObject(const SqObject& o) : obj(o.obj), vm(o.vm) {
    if (vm) sq_addref(vm, &obj);
  }
  // References a raw value; the VM must be given.
  SqObject(HSQOBJECT o, SQVM* v) : obj(o), vm(v) { sq_addref(vm, &obj); }
  // References the value at a valid stack index.
  SqObject(SQVM* v, int idx) : vm(v) {
    sq_getstackobj(vm, idx, &obj);
    sq_addref(vm, &obj);
  }
  SqObject& operator=(const SqObject& o) {
    if (o.vm) sq_addref(o.vm, const_cast<HSQOBJECT*>(&o.obj));  // before the release: o may be *this
    HSQOBJECT value = o.obj;
    SQVM* v = o.vm;
    release();
    obj = value;
    vm = v;
    return *this;
  }
  ~SqObject() { release(); }

  void release() { release(vm); }
  // Gives the reference back on `v` (not consulting the own vm) when v is set.
  void release(SQVM* v) {
    if (v) sq_release(v, &obj);
    sq_resetobject(&obj);
    vm = nullptr;
  }

  // These test the held value itself, not a weak reference's target.
  bool isNull() const { return sq_isnull(obj); }
  bool isTable() const { return sq_istable(obj); }
  bool isInstance() const { return sq_isinstance(obj); }

  // Makes this empty object a weak reference to `target`, held on `v`.
  void setWeakRef(SQVM* v, const SqObject& target);
  bool has(const char* key) const;
  // Slots of a table, elements of an array, characters of a string; -1 otherwise.
  int size() const { return size(vm); }
  int size(SQVM* v) const;

  template <class T>
  T getSlot(const char* key) const;
  template <class T>
  T getSlot(int index) const;
  template <class T>
  void setSlot(const char* key, T value) const;
  template <class T>
  void setExisting(const char* key, T value) const;

  // The same for every reference to one script function; null for non-functions.
  void* toFuncPtr() const;
  // The characters of a held string, null for other types.
  const char* toString() const { return sq_isstring(obj) ? sq_objtostring(&obj) : nullptr; }
};

// Pushes the held value; a weak reference is replaced by its target.
void push_deref(SQVM* vm, const SqObject& o);

SqObject create_table(SQVM* vm, int initialSize);
SqObject create_array(SQVM* vm, int size);
bool hasSlot(SQVM* vm, HSQOBJECT table, const char* key);

}  // namespace sqbind
