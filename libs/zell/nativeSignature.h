// Native functions and host calls of compiled code: the one table that says
// which C++ signature matches a script signature under System V.
//
//   script type            C++ type
//   void                   void (results only)
//   bool                   bool (0 or 1; compiled code widens a native's result)
//   int                    int32_t
//   EntityId               ZellEntityId
//   float                  float
//   vec4f                  __m128
//   string, array, table   ZellString*, ZellArray*, ZellTable*
//   closure                ZellClosure*
//   instance (any class)   ZellBaseClass*
//   class (any)            ZellClassDesc*
//   function (any)         const ZellFuncDesc*
//   dynamic                ZellRawValue
//
// Hidden parameters come first, in this order: a function returning dynamic
// takes a leading ZellRawValue* (the result area; the C++ function returns
// void), then the VM as ZellVM* when it asks for one (a method takes its
// instance there instead). A variadic native ends with (ZellRawValue* args,
// int count): the extra arguments, which the caller keeps and releases.
//
// Ownership: a counted argument (string, array, table, closure, instance) and
// a dynamic argument arrive with one reference the callee owns; a counted or
// dynamic result hands one reference to the caller. Natives live in the
// executable, so their addresses fit the descriptors' 32-bit entry word.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <tuple>
#include <type_traits>

#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellValue.h"
#include "zell/symbols.h"

struct ZellArray;
struct ZellTable;
struct ZellClosure;

// __m128 as a template argument loses its alignment attribute, which no
// signature here depends on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

// An entity id travels as a 32-bit integer of its own type.
enum class ZellEntityId : uint32_t {};

// The static type word of a C++ parameter or result type. A binding may
// specialise it for its own types (a class instance type by name, say).
template <class T>
struct ZellNativeType;

template <uint32_t W>
struct ZellNativeWord {
  static uint32_t word(ZellSymbols&) { return W; }
};
template <> struct ZellNativeType<void> : ZellNativeWord<RST_VOID> {};
template <> struct ZellNativeType<bool> : ZellNativeWord<RST_BOOL> {};
template <> struct ZellNativeType<int32_t> : ZellNativeWord<RST_INT> {};
template <> struct ZellNativeType<ZellEntityId> : ZellNativeWord<RST_ENTITYID> {};
template <> struct ZellNativeType<float> : ZellNativeWord<RST_FLOAT> {};
template <> struct ZellNativeType<__m128> : ZellNativeWord<RST_VEC4F> {};
template <> struct ZellNativeType<ZellString*> : ZellNativeWord<RST_STRING> {};
template <> struct ZellNativeType<ZellArray*> : ZellNativeWord<RST_ARRAY> {};
template <> struct ZellNativeType<ZellTable*> : ZellNativeWord<RST_TABLE> {};
template <> struct ZellNativeType<ZellClosure*> : ZellNativeWord<RST_CLOSURE> {};
template <> struct ZellNativeType<ZellBaseClass*> : ZellNativeWord<RST_INSTANCE> {};
template <> struct ZellNativeType<ZellClassDesc*> : ZellNativeWord<RST_CLASS> {};
template <> struct ZellNativeType<const ZellFuncDesc*> : ZellNativeWord<RST_FUNCTION> {};
template <> struct ZellNativeType<ZellRawValue> : ZellNativeWord<RST_DYNAMIC> {};

namespace zell_native {

// How a C++ signature's parameters split into hidden ones and declared ones.
template <class R, class... A>
struct Shape {
  static constexpr int count = int(sizeof...(A));
  template <int I>
  using Arg = std::tuple_element_t<I, std::tuple<A..., void, void>>;
  static constexpr bool dynamicResult = std::is_same_v<Arg<0>, ZellRawValue*>;
  static constexpr int afterResult = dynamicResult ? 1 : 0;
  static constexpr bool varargs =
      count >= 2 && std::is_same_v<Arg<(count >= 2 ? count - 2 : 0)>, ZellRawValue*> &&
      std::is_same_v<Arg<(count >= 1 ? count - 1 : 0)>, int32_t> && count - 2 >= afterResult;
  static_assert(!dynamicResult || std::is_void_v<R>, "a native returning dynamic writes its result area and returns void");
};

// The word function of a declared parameter; none for a hidden one.
template <class T>
constexpr auto word_fn() -> uint32_t (*)(ZellSymbols&) {
  if constexpr (std::is_same_v<T, ZellVM*> || std::is_same_v<T, ZellRawValue*>) return nullptr;
  else return &ZellNativeType<T>::word;
}

// Adds the declared parameters [first, end) of the signature, named by `names`
// or "p1", "p2", ...
template <class... A>
void add_params(ZellSymbols& s, AstFunc* f, int first, int end, std::initializer_list<const char*> names) {
  uint32_t (*const words[])(ZellSymbols&) = {word_fn<A>()..., nullptr};
  const char* const* name = names.begin();
  for (int i = first; i < end; i++) {
    char auto_name[16];
    snprintf(auto_name, sizeof auto_name, "p%d", i - first + 1);
    const int k = i - first;
    s.addParam(f, k < int(names.size()) ? name[k] : auto_name, words[i](s));
  }
}

}  // namespace zell_native

// Registers a native function; see the table above. A leading ZellVM* (after
// a dynamic result's area) makes it receive the VM.
template <class R, class... A>
AstFunc* zell_add_native(ZellSymbols& s, const char* name, R (*fn)(A...), std::initializer_list<const char*> names = {}) {
  using S = zell_native::Shape<R, A...>;
  constexpr bool needVM = std::is_same_v<typename S::template Arg<S::afterResult>, ZellVM*>;
  constexpr int first = S::afterResult + (needVM ? 1 : 0);
  constexpr int end = S::count - (S::varargs ? 2 : 0);
  const uint32_t result = S::dynamicResult ? RST_DYNAMIC : ZellNativeType<R>::word(s);
  AstFunc* f = s.addFunction(name, result, reinterpret_cast<void*>(fn), needVM, S::varargs);
  zell_native::add_params<A...>(s, f, first, end, names);
  return f;
}

// Registers a native method of a host class: its instance comes right after a
// dynamic result's area, as any pointer type.
template <class R, class... A>
AstFunc* zell_add_native_method(ZellSymbols& s, AstClass* cls, const char* name, R (*fn)(A...),
                                std::initializer_list<const char*> names = {}) {
  using S = zell_native::Shape<R, A...>;
  static_assert(S::count > S::afterResult, "a method takes its instance");
  static_assert(std::is_pointer_v<typename S::template Arg<S::afterResult>>, "a method's instance is a pointer");
  constexpr int end = S::count - (S::varargs ? 2 : 0);
  const uint32_t result = S::dynamicResult ? RST_DYNAMIC : ZellNativeType<R>::word(s);
  AstFunc* f = s.addMethod(cls, name, result, reinterpret_cast<void*>(fn), S::varargs);
  zell_native::add_params<A...>(s, f, S::afterResult + 1, end, names);
  return f;
}

// The entry of a compiled function (or a registered native) as a C++ function
// of the matching signature, or null when its run-time signature differs in
// result, parameter words, VM or varargs. A class instance parameter is any
// class's (ZellBaseClass*); a function value parameter any function type's.
// `main` of a generator is void(ZellVM*, ZellTable*).
template <class Sig>
struct ZellEntry;
template <class R, class... A>
struct ZellEntry<R(A...)> {
  using Fn = R (*)(A...);

  static Fn of(const ZellFuncDesc* f) {
    using S = zell_native::Shape<R, A...>;
    const ZellFuncType* t = f ? f->type.get() : nullptr;
    if (!t || t->thisType != 0) return nullptr;
    constexpr bool needVM = std::is_same_v<typename S::template Arg<S::afterResult>, ZellVM*>;
    constexpr int first = S::afterResult + (needVM ? 1 : 0);
    constexpr int end = S::count - (S::varargs ? 2 : 0);
    const uint32_t result = S::dynamicResult ? RST_DYNAMIC : plain_word<R>();
    const uint32_t words[] = {plain_word<A>()..., 0};
    if (!matches(t->returnType, result) || t->needVM != needVM || t->varargs != S::varargs ||
        t->paramCount != end - first)
      return nullptr;
    for (int i = first; i < end; i++)
      if (!matches(t->params.get()[i - first], words[i])) return nullptr;
    return reinterpret_cast<Fn>(uintptr_t(f->entry));
  }

 private:
  template <class T>
  static constexpr uint32_t plain_word() {
    if constexpr (std::is_same_v<T, ZellVM*> || std::is_same_v<T, ZellRawValue*>) return 0;
    else return word_of(static_cast<ZellNativeType<T>*>(nullptr));
  }
  template <uint32_t W>
  static constexpr uint32_t word_of(ZellNativeWord<W>*) { return W; }
  // A run-time word against the C++ type's: instance and function types match
  // their "any" words.
  static bool matches(uint32_t runtime, uint32_t want) {
    if (runtime == want) return true;
    if (want == RST_INSTANCE) return (runtime & 3) == RSTP_INSTANCE;
    if (want == RST_FUNCTION && (runtime & 3) == RSTP_FUNCTION)
      return unpack_ptr32<ZellFuncType>(runtime & ~3u)->thisType == 0;
    if (want == RST_CLOSURE && (runtime & 3) == RSTP_FUNCTION)
      return unpack_ptr32<ZellFuncType>(runtime & ~3u)->thisType != 0;
    return false;
  }
};

#pragma GCC diagnostic pop
