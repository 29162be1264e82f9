// The value model. A value is a type code plus a 64-bit payload; reference-counted
// payloads are objects deriving from SQRefCounted. Objects that can take part in a
// reference cycle (containers, closures, classes, threads...) also derive from
// SQCollectable, which links them into their shared state's chain so that the cycle
// collector can walk every live one. Strings are interned per shared state: equal
// strings are the same object, so string equality is pointer equality.
#pragma once
#include <bit>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "squirrel.h"

void* sq_vm_malloc(size_t size);
void* sq_vm_realloc(void* p, size_t oldsize, size_t size);
void sq_vm_free(void* p, size_t size);
int64_t sq_vm_live_blocks();

// Thrown for every script error inside the VM; the error value itself is in the VM.
struct SQScriptError {};
// Thrown when the hooks cannot give memory; the VM turns it into a script error.
struct SQOutOfMemory {};

template <class T>
struct SqAlloc {
  typedef T value_type;
  SqAlloc() = default;
  template <class U>
  SqAlloc(const SqAlloc<U>&) {}
  T* allocate(size_t n) {
    if (n > (size_t(1) << 40) / sizeof(T)) throw SQOutOfMemory();
    void* p = sq_vm_malloc(n * sizeof(T));
    if (!p) throw SQOutOfMemory();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { sq_vm_free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const SqAlloc<U>&) const { return true; }
};
template <class T>
using SqVec = std::vector<T, SqAlloc<T>>;

struct SQSharedState;

struct SQRefCounted {
  SQUnsignedInteger _uiRef = 0;
  SQWeakRef* _weakref = nullptr;
  virtual ~SQRefCounted();
  static void* operator new(size_t size);
  static void* operator new(size_t size, size_t extra);
  static void operator delete(void* p);
  static void operator delete(void* p, size_t extra);
  SQWeakRef* getWeakRef(SQObjectType type);
};

// Frees an object whose count reached zero; cascades are unrolled so that
// releasing a long chain never recurses deeply.
void sq_release_object(SQRefCounted* obj);

struct SQCollector;
struct SQCollectable : SQRefCounted {
  SQCollectable* _next = nullptr;
  SQCollectable* _prev = nullptr;
  SQSharedState* _sharedstate = nullptr;
  SQInteger _gcrefs = 0;  // collector scratch: references from outside the chain
  bool _marked = false;
  explicit SQCollectable(SQSharedState* ss);
  ~SQCollectable() override;
  // Pushes every value this object holds to the collector.
  virtual void mark(SQCollector& gc) = 0;
  // Drops every value this object holds (breaks the cycles it is in).
  virtual void finalize() = 0;
  virtual SQObjectType type() const = 0;
};

inline void sq_addref(const SQObject& o) {
  if (ISREFCOUNTED(o._type)) o._unVal.pRefCounted->_uiRef++;
}
inline void sq_release(const SQObject& o) {
  if (ISREFCOUNTED(o._type) && --o._unVal.pRefCounted->_uiRef == 0) sq_release_object(o._unVal.pRefCounted);
}

struct SQObjectPtr : SQObject {
  SQObjectPtr() {
    _type = OT_NULL;
    _unVal.raw = 0;
  }
  SQObjectPtr(const SQObjectPtr& o) : SQObject(o) { sq_addref(*this); }
  SQObjectPtr(SQObjectPtr&& o) noexcept : SQObject(o) {
    o._type = OT_NULL;
    o._unVal.raw = 0;
  }
  SQObjectPtr(const SQObject& o) : SQObject(o) { sq_addref(*this); }
  SQObjectPtr(SQInteger i) { setInteger(i); }
  SQObjectPtr(SQFloat f) { setRaw(OT_FLOAT).fFloat = f; }
  SQObjectPtr(SQObjectType t, SQRefCounted* p) {
    setRaw(t).pRefCounted = p;
    sq_addref(*this);
  }
  SQObjectPtr(SQTable* p);
  SQObjectPtr(SQArray* p);
  SQObjectPtr(SQString* p);
  SQObjectPtr(SQClosure* p);
  SQObjectPtr(SQNativeClosure* p);
  SQObjectPtr(SQGenerator* p);
  SQObjectPtr(SQClass* p);
  SQObjectPtr(SQInstance* p);
  SQObjectPtr(SQWeakRef* p);
  SQObjectPtr(SQUserData* p);
  SQObjectPtr(SQFunctionProto* p);
  SQObjectPtr(SQOuter* p);
  SQObjectPtr(SQVM* p);
  ~SQObjectPtr() { sq_release(*this); }
  static SQObjectPtr fromBool(bool b) {
    SQObjectPtr o;
    o.setRaw(OT_BOOL).nInteger = b ? 1 : 0;
    return o;
  }
  static SQObjectPtr fromUserPointer(SQUserPointer p) {
    SQObjectPtr o;
    o.setRaw(OT_USERPOINTER).pUserPointer = p;
    return o;
  }
  SQObjectPtr& operator=(const SQObjectPtr& o) { return assign(o); }
  SQObjectPtr& operator=(const SQObject& o) { return assign(o); }
  SQObjectPtr& operator=(SQObjectPtr&& o) noexcept {
    if (this != &o) {
      SQObject old = *this;
      _type = o._type;
      _unVal = o._unVal;
      o._type = OT_NULL;
      o._unVal.raw = 0;
      sq_release(old);
    }
    return *this;
  }
  SQObjectPtr& operator=(SQInteger i) {
    SQObject old = *this;
    setInteger(i);
    sq_release(old);
    return *this;
  }
  SQObjectPtr& operator=(SQFloat f) {
    SQObject old = *this;
    setRaw(OT_FLOAT).fFloat = f;
    sq_release(old);
    return *this;
  }
  void Null() {
    SQObject old = *this;
    _type = OT_NULL;
    _unVal.raw = 0;
    sq_release(old);
  }

 private:
  // The payload setRaw and nInteger would leave, in one store.
  void setInteger(SQInteger i) {
    static_assert(std::endian::native == std::endian::little && sizeof(i) == 4, "nInteger is the low half");
    _type = OT_INTEGER;
    _unVal.raw = uint32_t(i);
  }
  SQObjectValue& setRaw(SQObjectType t) {
    _type = t;
    _unVal.raw = 0;
    return _unVal;
  }
  SQObjectPtr& assign(const SQObject& o) {
    SQObject old = *this;
    _type = o._type;
    _unVal = o._unVal;
    sq_addref(*this);
    sq_release(old);
    return *this;
  }
};

// Decimal digits of `v` as "%d" prints them; returns the length (at most 11).
size_t sq_int_text(SQInteger v, char* buf);

#define _integer(o) ((o)._unVal.nInteger)
#define _float(o) ((o)._unVal.fFloat)
#define _string(o) ((o)._unVal.pString)
#define _table(o) ((o)._unVal.pTable)
#define _array(o) ((o)._unVal.pArray)
#define _closure(o) ((o)._unVal.pClosure)
#define _nativeclosure(o) ((o)._unVal.pNativeClosure)
#define _generator(o) ((o)._unVal.pGenerator)
#define _class(o) ((o)._unVal.pClass)
#define _instance(o) ((o)._unVal.pInstance)
#define _weakref(o) ((o)._unVal.pWeakRef)
#define _userdata(o) ((o)._unVal.pUserData)
#define _userpointer(o) ((o)._unVal.pUserPointer)
#define _funcproto(o) ((o)._unVal.pFunctionProto)
#define _outer(o) ((o)._unVal.pOuter)
#define _thread(o) ((o)._unVal.pThread)
#define _refcounted(o) ((o)._unVal.pRefCounted)
#define _stringval(o) (_string(o)->_val)

inline SQFloat sq_tofloat(const SQObject& o) {
  return o._type == OT_INTEGER ? SQFloat(o._unVal.nInteger) : o._unVal.fFloat;
}
SQInteger sq_float_to_int(SQFloat f);
inline SQInteger sq_tointeger(const SQObject& o) {
  return o._type == OT_FLOAT ? sq_float_to_int(o._unVal.fFloat) : o._unVal.nInteger;
}
inline bool sq_isfalse(const SQObject& o) {
  if (!(o._type & SQOBJECT_CANBEFALSE)) return false;
  if (o._type == OT_FLOAT) return o._unVal.fFloat == 0.0f;
  return o._type == OT_NULL || o._unVal.nInteger == 0;
}
// Identity comparison used by tables and ==: same type and same payload.
inline bool sq_rawequal(const SQObject& a, const SQObject& b) {
  if (a._type != b._type) return false;
  if (a._type == OT_FLOAT) return a._unVal.fFloat == b._unVal.fFloat;
  if (a._type == OT_NULL) return true;
  if (a._type == OT_INTEGER || a._type == OT_BOOL) return a._unVal.nInteger == b._unVal.nInteger;
  return a._unVal.pRefCounted == b._unVal.pRefCounted;
}
const SQChar* sq_typename(SQObjectType t);

struct SQString : SQRefCounted {
  SQSharedState* _sharedstate;
  SQString* _next;  // intern chain
  SQInteger _len;
  SQHash _hash;
  SQChar _val[1];
  ~SQString() override;
};

struct SQWeakRef : SQRefCounted {
  SQObject _obj;  // not counted: cleared when the target dies
  ~SQWeakRef() override {
    if (_obj._type != OT_NULL) _obj._unVal.pRefCounted->_weakref = nullptr;
  }
};

struct SQArray : SQCollectable {
  SqVec<SQObjectPtr> _values;
  explicit SQArray(SQSharedState* ss, SQInteger n = 0) : SQCollectable(ss) { _values.resize(size_t(n)); }
  void mark(SQCollector& gc) override;
  void finalize() override { _values.clear(); }
  SQObjectType type() const override { return OT_ARRAY; }
  bool get(SQInteger i, SQObjectPtr& out) const;
  bool set(SQInteger i, const SQObject& v);
  SQInteger size() const { return SQInteger(_values.size()); }
};

// Counts a weak reference's target as its value when read from a container.
inline const SQObject& sq_deref_weak(const SQObject& o);

struct SQUserData : SQCollectable {
  SQTable* _delegate = nullptr;
  SQInteger _size = 0;
  SQUserPointer _typetag = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  alignas(16) unsigned char _data[1];
  explicit SQUserData(SQSharedState* ss) : SQCollectable(ss) {}
  ~SQUserData() override;
  void mark(SQCollector& gc) override;
  void finalize() override;
  SQObjectType type() const override { return OT_USERDATA; }
};

inline const SQObject& sq_deref_weak(const SQObject& o) {
  return o._type == OT_WEAKREF ? _weakref(o)->_obj : o;
}
