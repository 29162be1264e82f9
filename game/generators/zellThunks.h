// Thunks: the code compiled scripts call for a bound native method,
// constructor or free function. Each converts its arguments, calls the native,
// drops one reference of every counted argument that is not null in argument
// order (then of the instance, for methods and constructors), and converts the
// result. Methods and constructors refuse a null instance argument; free
// functions hand null on.
#pragma once

#include <type_traits>

#include "zellNative.h"

// The native object behind the instance a method is called on.
template <class C>
C* zell_self(ZellBaseClass* self) {
  auto* obj = static_cast<C*>(static_cast<ZellNativeInst*>(self)->native.get());
  if (!obj) throw_zell_error("null instance");
  return obj;
}

template <auto M, class Sig = decltype(M)>
struct ZellMethodThunk;

template <auto M, class C, class R, class... A>
struct ZellMethodThunk<M, R (C::*)(A...)> {
  static auto call(ZellBaseClass* self, typename ZellArg<A>::Wire... args) {
    ZellVM* vm = self->vm.get();
    C* obj = zell_self<C>(self);
    if constexpr (std::is_void_v<R>) {
      (obj->*M)(ZellArg<A>::in(vm, args, false)...);
      (ZellArg<A>::drop(args), ...);
      self->delRef();
    } else {
      R r = (obj->*M)(ZellArg<A>::in(vm, args, false)...);
      (ZellArg<A>::drop(args), ...);
      self->delRef();
      return ZellResult<R>::out(vm, r);
    }
  }
};
template <auto M, class C, class R, class... A>
struct ZellMethodThunk<M, R (C::*)(A...) const> : ZellMethodThunk<M, R (C::*)(A...)> {};

// A native method that takes its instance's VM first.
template <auto M, class C, class R, class... A>
struct ZellMethodThunk<M, R (C::*)(ZellVM*, A...)> {
  static auto call(ZellBaseClass* self, typename ZellArg<A>::Wire... args) {
    ZellVM* vm = self->vm.get();
    C* obj = zell_self<C>(self);
    static_assert(std::is_void_v<R>);
    (obj->*M)(vm, ZellArg<A>::in(vm, args, false)...);
    (ZellArg<A>::drop(args), ...);
    self->delRef();
  }
};

// Make builds the native object from the converted arguments.
template <auto Make, class Sig = decltype(Make)>
struct ZellCtorThunk;

template <auto Make, class T, class... A>
struct ZellCtorThunk<Make, T* (*)(A...)> {
  static void call(ZellBaseClass* inst, typename ZellArg<A>::Wire... args) {
    ZellVM* vm = inst->vm.get();
    T* obj = Make(ZellArg<A>::in(vm, args, false)...);
    static_cast<ZellNativeInst*>(inst)->native.set(obj);
    (ZellArg<A>::drop(args), ...);
    inst->delRef();
  }
};

// A variadic constructor: the arguments stay the caller's.
template <auto Make>
struct ZellVarargsCtorThunk {
  static void call(ZellBaseClass* inst, ZellRawValue* args, int count) {
    auto* obj = Make(inst->vm.get(), args, count);
    static_cast<ZellNativeInst*>(inst)->native.set(obj);
    inst->delRef();
  }
};

// Free functions receive the calling VM first; a native may take it too.
template <auto F, class Sig = decltype(F)>
struct ZellFunctionThunk;

template <auto F, class R, class... A>
struct ZellFunctionThunk<F, R (*)(A...)> {
  static auto call(ZellVM* vm, typename ZellArg<A>::Wire... args) {
    if constexpr (std::is_void_v<R>) {
      F(ZellArg<A>::in(vm, args, true)...);
      (ZellArg<A>::drop(args), ...);
    } else {
      R r = F(ZellArg<A>::in(vm, args, true)...);
      (ZellArg<A>::drop(args), ...);
      return ZellResult<R>::out(vm, r);
    }
  }
};
template <auto F, class R, class... A>
struct ZellFunctionThunk<F, R (*)(ZellVM*, A...)> {
  static auto call(ZellVM* vm, typename ZellArg<A>::Wire... args) {
    if constexpr (std::is_void_v<R>) {
      F(vm, ZellArg<A>::in(vm, args, true)...);
      (ZellArg<A>::drop(args), ...);
    } else {
      R r = F(vm, ZellArg<A>::in(vm, args, true)...);
      (ZellArg<A>::drop(args), ...);
      return ZellResult<R>::out(vm, r);
    }
  }
};
