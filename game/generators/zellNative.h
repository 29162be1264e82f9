// How native values cross into and out of compiled script code: for each
// type a native of the binding takes, what travels on the wire for it (the
// native signature table's C++ type), its static type word, its conversion
// for the native, and the reference the native's thunk drops after the call.
#pragma once

#include <emmintrin.h>

#include <cstdio>

#include "zell/runtime/zellArray.h"
#include "zell/runtime/zellClosure.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"
#include "zell/nativeSignature.h"
#include "zell/symbols.h"
#include "zellBind.h"

// The native object of an instance of T's class or of a class derived from
// it, looked up by name in the code that vm runs. Null: null when allowed,
// else the run-time error "null instance".
template <class T>
T* zellGetNative(ZellVM* vm, ZellBaseClass* inst, bool allowNull) {
  if (!inst) {
    if (allowNull) return nullptr;
    throw_zell_error("null instance");
  }
  const char* name = zellClassName<T>();
  ZellClassDesc* cls = vm->code ? vm->code->findClass(name) : nullptr;
  if (!cls || !_zell_issub(inst, *cls)) {
    char text[128];
    snprintf(text, sizeof text, "expected instance of %s", name);
    throw_zell_error(text);
  }
  return static_cast<T*>(static_cast<ZellNativeInst*>(inst)->native.get());
}

// From a dynamic value: anything but a non-null instance gives null.
template <class T>
T* zellGetNative(ZellVM* vm, ZellRawValue value) {
  if (value.tag != ZT_INSTANCE || !value.payload) return nullptr;
  return zellGetNative<T>(vm, unpack_ptr32<ZellBaseClass>(value.payload), true);
}

// Instances of classes scripts create start without a native object: the
// constructor's thunk stores it.
inline void* zellNewInstNull(ZellVM*) { return nullptr; }

// For objects that belong to other code.
template <class T>
void zellFreeNone(ZellBaseClass*) {}

// Drops the one reference a counted argument brought.
inline void zell_drop(ZellRefCounted* r) {
  if (r) r->delRef();
}

// Plain values travel as they are; the words are the native signature table's.
template <class T>
struct ZellArg {
  using Wire = T;
  static uint32_t word(ZellSymbols& s) { return ZellNativeType<T>::word(s); }
  static T in(ZellVM*, Wire v, bool) { return v; }
  static void drop(Wire) {}
};

// A string's characters; a null string gives a null pointer.
template <>
struct ZellArg<const char*> {
  using Wire = ZellString*;
  static uint32_t word(ZellSymbols& s) { return ZellNativeType<Wire>::word(s); }
  static const char* in(ZellVM*, Wire str, bool) { return str ? str->chars : nullptr; }
  static void drop(Wire str) { zell_drop(str); }
};

// Tables and closures are handed on as they are.
template <class T>
struct ZellCountedArg {
  using Wire = T*;
  static uint32_t word(ZellSymbols& s) { return ZellNativeType<Wire>::word(s); }
  static T* in(ZellVM*, Wire v, bool) { return v; }
  static void drop(Wire v) { zell_drop(v); }
};
template <>
struct ZellArg<ZellTable*> : ZellCountedArg<ZellTable> {};
template <>
struct ZellArg<ZellClosure*> : ZellCountedArg<ZellClosure> {};

// An instance of a bound class, checked against T's class.
template <class T>
struct ZellArg<T*> {
  using Wire = ZellBaseClass*;
  static uint32_t word(ZellSymbols& s) { return s.classTypeByName(zellClassName<T>()); }
  static T* in(ZellVM* vm, Wire inst, bool allowNull) { return zellGetNative<T>(vm, inst, allowNull); }
  static void drop(Wire inst) { zell_drop(inst); }
};

// Results: plain values as they are, a bound class's object wrapped in a new
// instance the caller owns.
template <class R>
struct ZellResult {
  using Wire = R;
  static uint32_t word(ZellSymbols& s) { return ZellArg<R>::word(s); }
  static Wire out(ZellVM*, R v) { return v; }
};
template <>
struct ZellResult<void> {
  static uint32_t word(ZellSymbols& s) { return ZellNativeType<void>::word(s); }
};
template <class T>
struct ZellResult<T*> {
  using Wire = ZellNativeInst*;
  static uint32_t word(ZellSymbols& s) { return s.classTypeByName(zellClassName<T>()); }
  static Wire out(ZellVM* vm, T* v) { return zellWrapNative<T>(vm, v); }
};
