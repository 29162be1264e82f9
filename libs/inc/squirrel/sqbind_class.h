// Binding native functions, constants, classes, methods and constructors.
//
// Every bound function is a native closure of a thunk with exactly one free
// variable, which the VM pushes after the script's arguments:
//   free or static function, constructor function: the function pointer as a user pointer;
//   method: a user-data block holding a copy of the member-function pointer.
// The thunk reads the parameters from stack slots 2, 3, ... (slot 1 is `this`;
// a parameter of type SQVM* receives the VM and takes no slot), calls through
// the stored pointer and pushes the result, if any. The free variable stays on
// the stack (popping it would be one more API call per call) unless the
// function receives the VM and so may look at the stack itself: either way the
// slots up to `top` are the script's arguments.
#pragma once

#include <array>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "misc/qy_fatal.h"
#include "squirrel/sqbind_convert.h"

namespace sqbind {

namespace detail {

template <class A>
constexpr bool is_vm_param = std::is_same_v<std::decay_t<A>, SQVM*>;

// The stack slot of each parameter; 0 for the VM parameters.
template <class... A>
constexpr std::array<int, sizeof...(A)> param_slots() {
  std::array<int, sizeof...(A)> slots{};
  int next = 2;
  size_t i = 0;
  ((slots[i++] = is_vm_param<A> ? 0 : next++), ...);
  return slots;
}

// An argument the script did not pass reads as null, never as whatever slot
// lies above the last one.
template <class T>
[[gnu::noinline]] T read_missing(SQVM* vm) {
  sq_pushnull(vm);
  T v = Conv<T>::get(vm, -1);
  sq_poptop(vm);
  return v;
}

// Inlined into the thunk: a bound call reads every parameter through here.
template <class A>
[[gnu::always_inline]] inline std::decay_t<A> read_param(SQVM* vm, int slot, [[maybe_unused]] int top) {
  using T = std::decay_t<A>;
  if constexpr (is_vm_param<A>) {
    return vm;
  } else {
    if (slot <= top) [[likely]]
      return Conv<T>::get(vm, slot);
    return read_missing<T>(vm);
  }
}

// Reads the parameters from the last to the first, so the first failing one
// ends the call the same way whatever the compiler's evaluation order; held
// references are released by the tuple whether or not the call completes.
template <class... A, size_t... I>
std::tuple<std::decay_t<A>...> read_params([[maybe_unused]] SQVM* vm, [[maybe_unused]] int top,
                                           std::index_sequence<I...>) {
  [[maybe_unused]] static constexpr auto slots = param_slots<A...>();
  constexpr size_t n = sizeof...(A);
  std::tuple<std::decay_t<A>...> args;
  ((std::get<n - 1 - I>(args) =
        read_param<std::tuple_element_t<n - 1 - I, std::tuple<A...>>>(vm, slots[n - 1 - I], top)),
   ...);
  return args;
}

// Reads the parameters, calls `f` and pushes its result: the thunk's return value.
template <bool PushResult, class R, class... A, class F, size_t... I>
SQInteger invoke(SQVM* vm, int top, F&& f, std::index_sequence<I...> seq) {
  [[maybe_unused]] auto args = read_params<A...>(vm, top, seq);
  if constexpr (std::is_void_v<R> || !PushResult) {
    f(std::get<I>(args)...);
    return 0;
  } else {
    push(vm, f(std::get<I>(args)...));
    return 1;
  }
}

template <class Sig>
struct FuncTraits;

template <class R, class... A>
struct FuncTraits<R (*)(A...)> {
  static constexpr bool takes_vm = (is_vm_param<A> || ...);
  template <bool PushResult>
  static SQInteger call(SQVM* vm, int top, R (*f)(A...)) {
    return invoke<PushResult, R, A...>(vm, top, f, std::index_sequence_for<A...>{});
  }
};

template <class Sig>
struct MethodTraits;

template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...)> {
  static constexpr bool takes_vm = (is_vm_param<A> || ...);
  template <class T>
  static SQInteger call(SQVM* vm, int top, T* self, R (C::*m)(A...)) {
    auto f = [&](auto&&... a) -> R { return (self->*m)(std::forward<decltype(a)>(a)...); };
    return invoke<true, R, A...>(vm, top, f, std::index_sequence_for<A...>{});
  }
};

template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) const> {
  static constexpr bool takes_vm = (is_vm_param<A> || ...);
  template <class T>
  static SQInteger call(SQVM* vm, int top, const T* self, R (C::*m)(A...) const) {
    auto f = [&](auto&&... a) -> R { return (self->*m)(std::forward<decltype(a)>(a)...); };
    return invoke<true, R, A...>(vm, top, f, std::index_sequence_for<A...>{});
  }
};

// The function pointer that a closure carries in its user-pointer free variable
// (the stack's top).
template <class Sig>
Sig stored_function(SQVM* vm, int top) {
  HSQOBJECT o = stack_value(vm, top);
  if (!sq_isuserpointer(o)) return nullptr;
  return reinterpret_cast<Sig>(o._unVal.pUserPointer);
}

// The last argument slot below the free variable at `top`; a function that
// receives the VM gets a stack holding only the script's arguments.
template <bool TakesVm>
int argument_top(SQVM* vm, int top) {
  if constexpr (TakesVm) sq_poptop(vm);
  return top - 1;
}

}  // namespace detail

// Logs the dump and raises "invalid 'this' (tag %p) in C++ method call for %s (tag %p), %s".
SQInteger invalid_this_error(SQVM* vm, const std::type_info& cls, void* tag, const std::type_info& sig);

template <class Sig>
SQInteger callFunctionThunk(SQVM* vm) {
  int top = int(sq_gettop(vm));
  Sig f = detail::stored_function<Sig>(vm, top);
  if (!f) return sq_throwerror(vm, "no function stored for C++ call");
  using Traits = detail::FuncTraits<Sig>;
  return Traits::template call<true>(vm, detail::argument_top<Traits::takes_vm>(vm, top), f);
}

template <class C, class Sig>
SQInteger callMethodThunk(SQVM* vm) {
  SQUserPointer self = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, 1, &self, ClassTag<C>::tag(), SQTrue)) || !self)
    return invalid_this_error(vm, typeid(C), ClassTag<C>::tag(), typeid(Sig));
  int top = int(sq_gettop(vm));
  SQUserPointer block = nullptr;
  if (SQ_FAILED(sq_getuserdata(vm, top, &block, nullptr))) return sq_throwerror(vm, "no method stored for C++ call");
  Sig m;
  memcpy(&m, block, sizeof(m));
  using Traits = detail::MethodTraits<Sig>;
  return Traits::call(vm, detail::argument_top<Traits::takes_vm>(vm, top), static_cast<C*>(self), m);
}

// The constructor function attaches the native object to the instance in slot 1
// (with initInst); its result, if any, is ignored.
template <class C, class Sig>
SQInteger callCtorThunk(SQVM* vm) {
  int top = int(sq_gettop(vm));
  Sig f = detail::stored_function<Sig>(vm, top);
  if (!f) return sq_throwerror(vm, "no function stored for C++ ctor call");
  using Traits = detail::FuncTraits<Sig>;
  Traits::template call<false>(vm, detail::argument_top<Traits::takes_vm>(vm, top), f);
  SQUserPointer ptr = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, 1, &ptr, ClassTag<C>::tag(), SQFalse))) ptr = nullptr;
  ASSERT(ptr);
  return 0;
}

template <class T>
bool initInst(T* p, SQVM* vm) {
  ASSERT(p);
  return init_instance(p, vm, &releaseInstHook<T>);
}

// root[name] = the function.
template <class Sig>
void bindFunction(SQVM* vm, Sig f, const char* name) {
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  sq_pushuserpointer(vm, reinterpret_cast<SQUserPointer>(f));
  sq_newclosure(vm, &callFunctionThunk<Sig>, 1);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
}

// Selects the form of bindFunction that stores into the table on the stack top.
struct InTopTable {};
inline constexpr InTopTable in_top_table;

// top[name] = the function; the table stays pushed.
template <class Sig>
SQRESULT bindFunction(SQVM* vm, Sig f, const char* name, InTopTable) {
  sq_pushstring(vm, name, -1);
  sq_pushuserpointer(vm, reinterpret_cast<SQUserPointer>(f));
  sq_newclosure(vm, &callFunctionThunk<Sig>, 1);
  return sq_newslot(vm, -3, SQFalse);
}

// A compile-time constant for scripts compiled afterwards (the const table).
void bindConstant(SQVM* vm, const char* name, int value);
void bindConstant(SQVM* vm, const char* name, float value);
// Stored as the VM's float.
void bindConstant(SQVM* vm, const char* name, double value);
// A copy of the string.
void bindConstant(SQVM* vm, const char* name, const char* value);

// object[name] = the function, for a table or class held by reference; a weak
// reference stores into the object it refers to.
template <class Sig>
void bindFunctionToObject(SQVM* vm, const SqObject& object, Sig f, const char* name) {
  push_deref(vm, object);
  bindFunction(vm, f, name, in_top_table);
  sq_poptop(vm);
}

// Binds one class for the duration of a scope; calls chain:
//   ClassBinder<BitMap>(vm, "BitMap", nullptr).ctor(&bitmap_ctor).method(&BitMap::count, "count");
template <class T>
class ClassBinder {
 public:
  SQVM* vm;
  const char* className;
  const char* baseName;  // null for none
  SqObject cls;

  ClassBinder(SQVM* v, const char* name, const char* base)
      : vm(v), className(name), baseName(base), cls(create_class(v, name, base, ClassTag<T>::tag())) {}

  template <class Sig>
  ClassBinder& method(Sig m, const char* name) {
    push_deref(vm, cls);
    sq_pushstring(vm, name, -1);
    void* ud = sq_newuserdata(vm, sizeof(Sig));
    ASSERT(ud);
    memcpy(ud, &m, sizeof(Sig));
    sq_newclosure(vm, &callMethodThunk<T, Sig>, 1);
    SQRESULT res = sq_newslot(vm, -3, SQFalse);
    ASSERT(SQ_SUCCEEDED(res));
    sq_poptop(vm);
    return *this;
  }

  // A function without `this`.
  template <class Sig>
  ClassBinder& func(Sig f, const char* name) {
    return store(name, &callFunctionThunk<Sig>, reinterpret_cast<SQUserPointer>(f));
  }

  template <class Sig>
  ClassBinder& ctor(Sig f) {
    return store("constructor", &callCtorThunk<T, Sig>, reinterpret_cast<SQUserPointer>(f));
  }

  // A raw native function, with no free variable.
  ClassBinder& sqfunc(SQFUNCTION f, const char* name) {
    push_deref(vm, cls);
    sq_pushstring(vm, name, -1);
    sq_newclosure(vm, f, 0);
    sq_newslot(vm, -3, SQFalse);
    sq_poptop(vm);
    return *this;
  }

 private:
  ClassBinder& store(const char* name, SQFUNCTION thunk, SQUserPointer fn) {
    push_deref(vm, cls);
    sq_pushstring(vm, name, -1);
    sq_pushuserpointer(vm, fn);
    sq_newclosure(vm, thunk, 1);
    sq_newslot(vm, -3, SQFalse);
    sq_poptop(vm);
    return *this;
  }
};

}  // namespace sqbind
