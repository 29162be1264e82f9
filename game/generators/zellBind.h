// The native side of the script binding: wrapping native objects as script
// instances, and calling script closures from native code after checking
// their signature.
#pragma once

#include <emmintrin.h>

#include <type_traits>

#include "zell/runtime/zellClosure.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellVM.h"
#include "zell/staticType.h"

// The script class name of a bound native type; every bound type specialises it.
template <class T>
const char* zellClassName();

// T's class descriptor in the code the VM runs, as signatures hold a class
// instance type (low bits 11); 0 when the code has no such class.
template <class T>
uint32_t zellRuntimeType(ZellVM* vm) {
  ZellClassDesc* cls = vm->code ? vm->code->findClass(zellClassName<T>()) : nullptr;
  return cls ? pack_ptr32(cls) | 3 : 0;
}

// A new instance of T's class wrapping native (null allowed), holding the one
// reference the receiver owns. The class must exist in the VM's code.
template <class T>
ZellNativeInst* zellWrapNative(ZellVM* vm, T* native) {
  ZellClassDesc* cls = vm->code ? vm->code->findClass(zellClassName<T>()) : nullptr;
  ASSERT(cls);
  return vm->allocNativeInst(cls, native);
}

template <class T>
struct ZellArgType;
template <>
struct ZellArgType<__m128> {
  static uint32_t word(ZellVM*) { return RST_VEC4F; }
};
template <class T>
struct ZellArgType<T*> {
  static uint32_t word(ZellVM* vm) { return zellRuntimeType<T>(vm); }
};

template <class Sig>
class zellFunction;

// Matches only a closure of exactly one parameter of A's type returning R; any
// other closure (and null) gives an empty callable. The callable keeps the
// closure without a reference: it is valid while the call that received the
// closure runs.
template <class R, class A>
class zellFunction<R(A)> {
 public:
  explicit zellFunction(ZellClosure* closure) {
    if (!closure) return;
    const ZellFuncType* type = closure->desc()->type.get();
    uint32_t arg = ZellArgType<A>::word(closure->vm.get());
    uint32_t result = std::is_same_v<R, float> ? RST_FLOAT : RST_VOID;
    if (type->returnType == result && type->paramCount == 1 && !type->varargs && arg && type->params.get()[0] == arg)
      closure_ = closure;
  }
  explicit operator bool() const { return closure_ != nullptr; }

  R operator()(A arg) const {
    if constexpr (std::is_pointer_v<A>)
      return callWith(zellWrapNative<std::remove_pointer_t<A>>(closure_->vm.get(), arg));
    else
      return reinterpret_cast<R (*)(ZellClosure*, A)>(uintptr_t(closure_->desc()->entry))(closure_, arg);
  }
  // Hands the closure an instance made by the caller, with one reference.
  R callWith(ZellNativeInst* inst) const {
    return reinterpret_cast<R (*)(ZellClosure*, ZellNativeInst*)>(uintptr_t(closure_->desc()->entry))(closure_, inst);
  }
  ZellVM* vm() const { return closure_->vm.get(); }

 private:
  ZellClosure* closure_ = nullptr;
};
