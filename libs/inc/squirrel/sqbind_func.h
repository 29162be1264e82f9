// SqFunc<R>: a callable reference to a script function and the object passed as
// `this`, which it holds weakly (the root table unless bound otherwise).
//
// Calls run with error raising on: a failing script prints its call stack
// through the VM's error handler and the call throws "SqFunc<> call failed";
// a failed call leaves the stack as it found it.
// Callers test isNull() before calling; an unbound SqFunc has no VM.
#pragma once

#include "squirrel/sqbind_slots.h"

namespace sqbind {

// The untyped half of SqFunc: binding, the null test and pushing for a call.
struct SqFuncBase {
  SQVM* vm = nullptr;
  SqObject env;   // weak reference to `this`
  SqObject func;  // closure or native closure; empty when not bound

  SqFuncBase() = default;
  SqFuncBase(const SqFuncBase& o) = default;
  SqFuncBase& operator=(const SqFuncBase& o) = default;
  ~SqFuncBase() { unbind(); }

  void set(SQVM* v, const char* name);
  void set(SQVM* v, const SqObject& function);
  void set(SQVM* v, const SqObject& envObject, const char* name);
  // `env` becomes a weak reference to `object`; requires a bound SqFunc.
  void setObj(const SqObject& object);
  bool isNull() const;
  // Pushes the function and `this`.
  void pushFunc() const;

 protected:
  void unbind();
  void bindEnv(SQVM* v, const SqObject& envObject);
  // Calls with 1 + nargs parameters and a return value; throws on failure.
  void call(int nargs) const;
};

template <class R>
class SqFunc : public SqFuncBase {
  // The returned value is popped before the call returns: characters of a new
  // string would dangle. Take an SqObject and read toString() instead.
  static_assert(!std::is_same_v<R, const char*>, "SqFunc cannot return const char*");

 public:
  SqFunc() = default;
  SqFunc(SQVM* v, const SqObject& function) { set(v, function); }
  SqFunc(SQVM* v, const SqObject& envObject, const char* name) { set(v, envObject, name); }

  template <class... A>
  R operator()(A... args) const {
    // What the call pushed goes with a failure: a host that calls a failing
    // hook every frame would otherwise grow the stack each time.
    StackOnThrow restore(vm);
    pushFunc();
    (push(vm, args), ...);
    call(int(sizeof...(A)));
    if constexpr (std::is_void_v<R>) {
      sq_pop(vm, 2);
    } else {
      R r = get<R>(vm, -1);
      sq_pop(vm, 2);
      return r;
    }
  }
};

}  // namespace sqbind
