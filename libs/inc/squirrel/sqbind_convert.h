// Conversions between native values and the VM stack: get<T> reads an argument,
// push<T> pushes exactly one value, fromObject<T> converts a held value.
//
// A value of the wrong type throws SquirrelError "sq_get*() failed (type error)";
// an instance of the wrong class logs the instance dump and throws
// "getInst: invalid argument type". Numbers convert both ways (a float read as
// int truncates toward zero), bool follows the script's truth rules.
//
// Vectors travel as instances of the script class "vec4f" (SqVec4f), whose user
// pointer is a 16-byte dlmalloc block holding the four floats; the class itself
// is bound with the vector functions.
#pragma once

#include <emmintrin.h>

#include <type_traits>
#include <typeinfo>

#include "ecs/qy_entityId.h"
#include "misc/qy_color.h"
#include "squirrel/sqbind_object.h"
#include "squirrel/sqbind_tags.h"

struct SqVec4f;
SQBIND_CLASS(SqVec4f, "vec4f", HeapBlock);

namespace sqbind {

[[noreturn]] void throw_type_error();
// Dumps the value at idx, logs "expected %s (tag %p), got tag %p" and throws
// "getInst: invalid argument type".
[[noreturn]] void instance_error(SQVM* vm, int idx, const std::type_info& expected, void* tag);

// The native object of an instance of T (or of a class derived from T's class):
// null on any mismatch, without a log line or a throw.
template <BoundClass T>
T* getInstOrNull(SQVM* vm, int idx) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, idx, &p, ClassTag<T>::tag(), SQFalse))) return nullptr;
  return static_cast<T*>(p);
}

// Null, a foreign value and an instance without a native object are all errors.
template <BoundClass T>
T* getInstStrict(SQVM* vm, int idx) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, idx, &p, ClassTag<T>::tag(), SQTrue)) || !p)
    instance_error(vm, idx, typeid(T*), ClassTag<T>::tag());
  return static_cast<T*>(p);
}

// As getInstStrict, but a script null reads as a null pointer.
template <BoundClass T>
T* getInst(SQVM* vm, int idx) {
  if (sq_gettype(vm, idx) == OT_NULL) return nullptr;
  return getInstStrict<T>(vm, idx);
}

// Null reads as id 0, a user pointer as its value.
GameObjId getEntityId(SQVM* vm, int idx);
// The four floats of a "vec4f" instance.
__m128 get_vec4(SQVM* vm, int idx);
// A number splatted, an array's elements 0..3, else as get_vec4.
__m128 vec4_from_value(SQVM* vm, int idx);
// An integer is the packed colour itself; anything else converts as a vector.
D3dColor get_color(SQVM* vm, int idx);
// A new "vec4f" instance; null when the block cannot be allocated.
void push_vec4(SQVM* vm, __m128 v);

// The value in stack slot idx, read without taking a reference: one API call
// where the typed getters need three.
inline HSQOBJECT stack_value(SQVM* vm, int idx) {
  HSQOBJECT o;
  sq_getstackobj(vm, idx, &o);
  return o;
}

// One specialisation per native type: static get(vm, idx) and push(vm, value).
template <class T>
struct Conv;

template <>
struct Conv<int> {
  static int get(SQVM* vm, int idx) {
    HSQOBJECT o = stack_value(vm, idx);
    if (sq_isinteger(o)) return int(o._unVal.nInteger);
    // toward zero; out of range gives 0x80000000 instead of undefined behaviour
    if (sq_isfloat(o)) return _mm_cvttss_si32(_mm_set_ss(o._unVal.fFloat));
    throw_type_error();
  }
  static void push(SQVM* vm, int v) { sq_pushinteger(vm, v); }
};

// The same 32 bits as the int conversion: -1 arrives as 0xFFFFFFFF.
template <>
struct Conv<unsigned> {
  static unsigned get(SQVM* vm, int idx) { return unsigned(Conv<int>::get(vm, idx)); }
  static void push(SQVM* vm, unsigned v) { sq_pushinteger(vm, SQInteger(int(v))); }
};

template <>
struct Conv<float> {
  static float get(SQVM* vm, int idx) {
    HSQOBJECT o = stack_value(vm, idx);
    if (sq_isfloat(o)) return o._unVal.fFloat;
    if (sq_isinteger(o)) return float(o._unVal.nInteger);
    throw_type_error();
  }
  static void push(SQVM* vm, float v) { sq_pushfloat(vm, v); }
};

// Pushed as the VM's float.
template <>
struct Conv<double> {
  static void push(SQVM* vm, double v) { sq_pushfloat(vm, SQFloat(v)); }
};

template <>
struct Conv<bool> {
  static bool get(SQVM* vm, int idx) {
    SQBool b = SQFalse;
    sq_tobool(vm, idx, &b);
    return b != SQFalse;
  }
  static void push(SQVM* vm, bool v) { sq_pushbool(vm, v ? SQTrue : SQFalse); }
};

template <>
struct Conv<const char*> {
  static const char* get(SQVM* vm, int idx);
  static void push(SQVM* vm, const char* s) {
    if (s) sq_pushstring(vm, s, -1);
    else sq_pushnull(vm);
  }
};

template <>
struct Conv<SqObject> {
  static SqObject get(SQVM* vm, int idx) { return SqObject(vm, idx); }
  static void push(SQVM* vm, const SqObject& o) { sq_pushobject(vm, o.obj); }
};

// Takes no stack slot: a parameter of this type receives the VM itself.
template <>
struct Conv<SQVM*> {
  static SQVM* get(SQVM* vm, int) { return vm; }
};

template <>
struct Conv<__m128> {
  static __m128 get(SQVM* vm, int idx) { return get_vec4(vm, idx); }
  static void push(SQVM* vm, __m128 v) { push_vec4(vm, v); }
};

template <>
struct Conv<D3dColor> {
  static D3dColor get(SQVM* vm, int idx) { return get_color(vm, idx); }
};

template <>
struct Conv<GameObjId> {
  static GameObjId get(SQVM* vm, int idx) { return getEntityId(vm, idx); }
  // Id 0 is user pointer 0, not null.
  static void push(SQVM* vm, GameObjId id) { sq_pushuserpointer(vm, reinterpret_cast<SQUserPointer>(uintptr_t(id.id))); }
};

// Bound classes travel as instances; any other pointer as a user pointer.
template <class T>
struct Conv<T*> {
  using Plain = std::remove_const_t<T>;

  static T* get(SQVM* vm, int idx) {
    if constexpr (BoundClass<Plain>) {
      return getInst<Plain>(vm, idx);
    } else {
      SQUserPointer p = nullptr;
      if (sq_gettype(vm, idx) != OT_USERPOINTER) throw_type_error();
      sq_getuserpointer(vm, idx, &p);
      return static_cast<T*>(p);
    }
  }
  // A counted object gains the new instance's reference.
  static void push(SQVM* vm, T* p) {
    void* up = const_cast<Plain*>(p);
    if constexpr (BoundClass<Plain>) {
      if constexpr (ClassTraits<Plain>::release == ReleaseKind::Counted) {
        if (p) const_cast<Plain*>(p)->addRef();
        try {
          push_instance(vm, up, ClassTag<Plain>::tag(), ClassTraits<Plain>::name, &releaseInstHook<Plain>);
        } catch (...) {
          Plain::release(const_cast<Plain*>(p));
          throw;
        }
      } else {
        push_instance(vm, up, ClassTag<Plain>::tag(), ClassTraits<Plain>::name, &releaseInstHook<Plain>);
      }
    } else {
      sq_pushuserpointer(vm, up);
    }
  }
};

template <class T>
T get(SQVM* vm, int idx) {
  return Conv<T>::get(vm, idx);
}

template <class T>
void push(SQVM* vm, T value) {
  Conv<T>::push(vm, value);
}
inline void push(SQVM* vm, const SqObject& o) { sq_pushobject(vm, o.obj); }

// The held value (not dereferenced) read as T.
template <class T>
T fromObject(SQVM* vm, const SqObject& o) {
  sq_pushobject(vm, o.obj);
  T r = get<T>(vm, -1);
  sq_pop(vm, 1);
  return r;
}

template <>
inline __m128 fromObject<__m128>(SQVM* vm, const SqObject& o) {
  sq_pushobject(vm, o.obj);
  __m128 r = vec4_from_value(vm, -1);
  sq_pop(vm, 1);
  return r;
}

// A reference to a new script value made from a native one.
template <class T>
SqObject toObject(SQVM* vm, T value) {
  push(vm, value);
  SqObject o(vm, -1);
  sq_pop(vm, 1);
  return o;
}

}  // namespace sqbind
