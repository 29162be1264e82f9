// Declaring native classes, their fields, methods and constructors, and free
// native functions into one compile context. Nothing here outlives the
// registration: every compilation declares everything again.
#pragma once

#include <cstdio>

#include "zellThunks.h"

// The parameter and result words of a native signature, the VM a function
// or method may take first left out.
template <class Sig>
struct ZellSignature;
template <class R, class... A>
struct ZellSignature<R (*)(A...)> {
  static uint32_t result(ZellSymbols& s) { return ZellResult<R>::word(s); }
  static void params([[maybe_unused]] ZellSymbols& s, [[maybe_unused]] AstFunc* f) {
    [[maybe_unused]] int n = 0;
    (add(s, f, ++n, ZellArg<A>::word(s)), ...);
  }
  static void add(ZellSymbols& s, AstFunc* f, int n, uint32_t type) {
    char name[16];
    snprintf(name, sizeof name, "p%d", n);
    s.addParam(f, name, type);
  }
};
template <class R, class... A>
struct ZellSignature<R (*)(ZellVM*, A...)> : ZellSignature<R (*)(A...)> {};
template <class C, class R, class... A>
struct ZellSignature<R (C::*)(A...)> : ZellSignature<R (*)(A...)> {};
template <class C, class R, class... A>
struct ZellSignature<R (C::*)(A...) const> : ZellSignature<R (*)(A...)> {};
template <class C, class R, class... A>
struct ZellSignature<R (C::*)(ZellVM*, A...)> : ZellSignature<R (*)(A...)> {};

template <class T>
class ZellClassBinder;

// What each registration returns so that registrations chain.
template <class T>
struct ZellBindChain {
  ZellSymbols* context;
  AstNode* node;
  ZellClassBinder<T>* _cls;

  template <auto M>
  ZellBindChain method(const char* name) {
    return binder().template method<M>(name);
  }
  template <class F>
  ZellBindChain field(const char* name, int32_t offset) {
    return binder().template field<F>(name, offset);
  }
  template <auto Make>
  ZellBindChain constructor() {
    return binder().template constructor<Make>();
  }
  ZellClassBinder<T>& binder() {
    ASSERT(_cls);
    return *_cls;
  }
};

template <class T>
class ZellClassBinder {
 public:
  ZellClassBinder(ZellSymbols& context, const char* name, const char* baseName)
      : context(context),
        cls(context.addClass(name, nullptr, reinterpret_cast<void*>(&zellFreeNone<T>), baseName)) {}

  template <auto M>
  ZellBindChain<T> method(const char* name) {
    using Sig = ZellSignature<decltype(M)>;
    AstFunc* f = context.addMethod(cls, name, Sig::result(context),
                                   reinterpret_cast<void*>(&ZellMethodThunk<M>::call), false);
    Sig::params(context, f);
    return {&context, f, this};
  }
  // F is the member's type (int, float or __m128) at offset in the native object.
  template <class F>
  ZellBindChain<T> field(const char* name, int32_t offset) {
    return {&context, context.addField(cls, name, ZellArg<F>::word(context), offset, 0), this};
  }
  template <auto Make>
  ZellBindChain<T> constructor() {
    context.setNewInst(cls, reinterpret_cast<void*>(&zellNewInstNull));
    using Sig = ZellSignature<decltype(Make)>;
    AstFunc* f = context.addMethod(cls, "constructor", RST_VOID, reinterpret_cast<void*>(&ZellCtorThunk<Make>::call), false);
    Sig::params(context, f);
    return {&context, f, this};
  }
  // Make(vm, args, count) builds the object from the arguments.
  template <auto Make>
  ZellBindChain<T> variadicConstructor() {
    context.setNewInst(cls, reinterpret_cast<void*>(&zellNewInstNull));
    AstFunc* f = context.addMethod(cls, "constructor", RST_VOID,
                                   reinterpret_cast<void*>(&ZellVarargsCtorThunk<Make>::call), true);
    return {&context, f, this};
  }
  ZellClassBinder& freeInst(void (*hook)(ZellBaseClass*)) {
    context.setFreeInst(cls, reinterpret_cast<void*>(hook));
    return *this;
  }

  ZellSymbols& context;
  AstClass* cls;
};

// A free native function; compiled code passes the calling VM first.
template <auto F>
AstFunc* zell_bind_function(ZellSymbols& context, const char* name) {
  using Sig = ZellSignature<decltype(F)>;
  AstFunc* f = context.addFunction(name, Sig::result(context), reinterpret_cast<void*>(&ZellFunctionThunk<F>::call),
                                   true, false);
  Sig::params(context, f);
  return f;
}
