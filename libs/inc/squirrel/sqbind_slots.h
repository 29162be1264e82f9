// Reading and writing slots of script tables and arrays, the root table and the
// registry table.
//
// A missing key logs "getSlot '%s' failed" ("getGlobal", "getReg" for the root
// and registry forms) and throws SquirrelError with the VM's last error; a
// missing array element throws without a log line. An operation that throws
// leaves the stack as it found it.
#pragma once

#include "squirrel/sqbind_convert.h"

namespace sqbind {

// Logs "<what> '<key>' failed" and throws the VM's last error.
[[noreturn]] void missing_slot(SQVM* vm, const char* what, const char* key);

// Reads holder[key] where the holder is on the stack top; pops both.
template <class T>
T get_pushed_slot(SQVM* vm, const char* what, const char* key) {
  sq_pushstring(vm, key, -1);
  if (SQ_FAILED(sq_get(vm, -2))) missing_slot(vm, what, key);
  T r = get<T>(vm, -1);
  sq_pop(vm, 2);
  return r;
}

// Creates or overwrites holder[key] where the holder is on the stack top; pops it.
template <class T>
void set_pushed_slot(SQVM* vm, const char* key, T value) {
  sq_pushstring(vm, key, -1);
  push(vm, value);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
}

template <class T>
T getSlot(SQVM* vm, const SqObject& table, const char* key) {
  StackOnThrow restore(vm);
  push_deref(vm, table);
  return get_pushed_slot<T>(vm, "getSlot", key);
}

template <class T>
T getSlot(SQVM* vm, const SqObject& array, int index) {
  StackOnThrow restore(vm);
  sq_pushobject(vm, array.obj);
  sq_pushinteger(vm, index);
  if (SQ_FAILED(sq_get(vm, -2))) throw SquirrelError(vm);
  T r = get<T>(vm, -1);
  sq_pop(vm, 2);
  return r;
}

template <class T>
void setSlot(SQVM* vm, const SqObject& table, const char* key, T value) {
  StackOnThrow restore(vm);
  push_deref(vm, table);
  set_pushed_slot(vm, key, value);
}

// Assigns an existing element; an index outside the array stores nothing.
template <class T>
void setSlot(SQVM* vm, const SqObject& array, int index, T value) {
  StackOnThrow restore(vm);
  sq_pushobject(vm, array.obj);
  sq_pushinteger(vm, index);
  push(vm, value);
  sq_set(vm, -3);
  sq_poptop(vm);
}

template <class T>
T getGlobal(SQVM* vm, const char* name) {
  StackOnThrow restore(vm);
  sq_pushroottable(vm);
  return get_pushed_slot<T>(vm, "getGlobal", name);
}

template <class T>
T getReg(SQVM* vm, const char* name) {
  StackOnThrow restore(vm);
  sq_pushregistrytable(vm);
  return get_pushed_slot<T>(vm, "getReg", name);
}

template <class T>
void setGlobal(SQVM* vm, const char* name, T value) {
  StackOnThrow restore(vm);
  sq_pushroottable(vm);
  set_pushed_slot(vm, name, value);
}

template <class T>
void setReg(SQVM* vm, const char* name, T value) {
  StackOnThrow restore(vm);
  sq_pushregistrytable(vm);
  set_pushed_slot(vm, name, value);
}

template <class T>
T SqObject::getSlot(const char* key) const {
  return sqbind::getSlot<T>(vm, *this, key);
}

template <class T>
T SqObject::getSlot(int index) const {
  return sqbind::getSlot<T>(vm, *this, index);
}

template <class T>
void SqObject::setSlot(const char* key, T value) const {
  sqbind::setSlot(vm, *this, key, value);
}

// The slot must exist: a missing one throws the VM's last error.
template <class T>
void SqObject::setExisting(const char* key, T value) const {
  StackOnThrow restore(vm);
  push_deref(vm, *this);
  sq_pushstring(vm, key, -1);
  push(vm, value);
  if (SQ_FAILED(sq_set(vm, -3))) throw SquirrelError(vm);
  sq_poptop(vm);
}

}  // namespace sqbind
