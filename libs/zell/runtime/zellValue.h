// Run-time values of Zell scripts.
//
// Where a value's type is only known at run time it travels as a ZellDynamic:
// a 32-bit tag and a 32-bit payload. The tag's low 16 bits are the compiler's
// static type word of the same kind; bit 31 marks a counted reference to a heap
// object (which starts with ZellRefCounted), bit 30 an integer-like immediate.
// Floats carry their bits; timer and vec4f carry a box that belongs to exactly
// one value (copying the value copies the box); functions and classes carry an
// uncounted pointer into the compiled program. A counted tag with a null payload
// is valid (for strings it is the empty string) and counts nothing.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "zell/runtime/zellPtr32.h"
#include "zell/staticType.h"

struct ZellVM;
struct ZellString;
struct ZellClassDesc;

constexpr uint32_t ZT_COUNTED = 0x80000000;    // payload is a counted heap reference
constexpr uint32_t ZT_IMMEDIATE = 0x40000000;  // payload is the integer-like value itself
constexpr uint32_t ZT_HASHABLE = RST_BOOL | RST_INT | RST_FLOAT | RST_STRING | RST_ENTITYID;  // 0x2d8

enum ZellTag : uint32_t {
  ZT_NULL = ZT_IMMEDIATE | RST_NULL,
  ZT_BOOL = ZT_IMMEDIATE | RST_BOOL,
  ZT_INT = ZT_IMMEDIATE | RST_INT,
  ZT_ENTITY_ID = ZT_IMMEDIATE | RST_ENTITYID,
  ZT_FLOAT = RST_FLOAT,
  ZT_TIMER = RST_TIMER,
  ZT_VEC4F = RST_VEC4F,
  ZT_FUNCTION = RST_FUNCTION,
  ZT_CLASS = RST_CLASS,
  ZT_STRING = ZT_COUNTED | RST_STRING,
  ZT_ARRAY = ZT_COUNTED | RST_ARRAY,
  ZT_TABLE = ZT_COUNTED | RST_TABLE,
  ZT_CLOSURE = ZT_COUNTED | RST_CLOSURE,
  ZT_INSTANCE = ZT_COUNTED | RST_INSTANCE,
};
static_assert(ZT_HASHABLE == 0x2d8);
static_assert(ZT_NULL == 0x40000004 && ZT_ENTITY_ID == 0x40000200 && ZT_STRING == 0x80000080 && ZT_INSTANCE == 0x80004000);

// Header of every counted heap object; 12 bytes, the fields compiled code reads.
// kind: low bits 00 a built-in kind (RST_STRING, RST_ARRAY, RST_TABLE, RST_OUTER);
// 01 a closure, the word is its ZellFuncDesc* | 1; 11 a class instance, the
// word is its ZellClassDesc* | 3. vm is null only in a lookup key on the stack.
struct ZellRefCounted {
  int32_t refCount;  // a new object has 0; the operation that makes it adds the first
  uint32_t kind;
  Ptr32<ZellVM> vm;

  void addRef() { refCount++; }
  // Frees the object by its kind; the count has reached zero.
  void release();
  void delRef() {
    if (--refCount == 0) release();
  }
};
static_assert(sizeof(ZellRefCounted) == 12);

// A class instance: the header with kind = ZellClassDesc* | 3, then its fields.
struct ZellBaseClass : ZellRefCounted {
  ZellClassDesc* classDesc() const { return unpack_ptr32<ZellClassDesc>(kind & ~3u); }
  // Runs the class's free entry; the count has reached zero.
  void release();
};

// An instance of a host class: one 16-byte cell.
struct ZellNativeInst : ZellBaseClass {
  Ptr32<void> native;
};
static_assert(sizeof(ZellNativeInst) == 16);

// The box of a timer value: one cell.
struct __attribute__((packed, aligned(4))) ZellTimerBox {
  int64_t value;
  Ptr32<ZellVM> vm;
};
static_assert(sizeof(ZellTimerBox) == 12);

// The box of a vec4f value: two cells.
struct ZellVec4fBox {
  float x, y, z, w;
  Ptr32<ZellVM> vm;

  __m128 get() const { return _mm_loadu_ps(&x); }
};
static_assert(sizeof(ZellVec4fBox) == 20);

// A value as compiled code passes it: two words and no destructor. Whoever
// holds one owns what it refers to and releases it by hand.
struct ZellRawValue {
  uint32_t tag;
  uint32_t payload;
};

struct ZellDynamic {
  uint32_t tag;
  uint32_t payload;

  ZellDynamic() : tag(ZT_NULL), payload(0) {}
  ZellDynamic(const char* text, ZellVM* vm);
  ZellDynamic(const ZellDynamic& other) : tag(other.tag), payload(_copyValue(other.tag, other.payload)) {}
  ZellDynamic& operator=(const ZellDynamic& other);
  ZellDynamic& operator=(int v);
  ~ZellDynamic() { release(); }

  // Takes over a raw value's ownership; nothing is counted.
  static ZellDynamic adopt(ZellRawValue v);
  static ZellDynamic fromInt(int v) { return adopt({ZT_INT, uint32_t(v)}); }
  static ZellDynamic fromBool(bool v) { return adopt({ZT_BOOL, v ? 1u : 0u}); }
  static ZellDynamic fromFloat(float v);
  // Hands the value over as a raw value; this one becomes null.
  ZellRawValue detach();

  // Drops what the value owns. The fields are left as they are: the caller
  // overwrites or discards the value.
  void release() { releaseRaw(tag, payload); }
  static void releaseRaw(uint32_t tag, uint32_t payload);
  // The payload of a copy: one more reference, or a new box.
  static uint32_t _copyValue(uint32_t tag, uint32_t payload);

  bool operator==(const ZellDynamic& other) const;
  bool operator!=(const ZellDynamic& other) const { return !(*this == other); }
  uint32_t hash() const;
  bool isHashable() const { return (tag & ZT_HASHABLE) != 0; }
  bool isNull() const { return tag == ZT_NULL; }
  int toInt() const;
  float toFloat() const;
  __m128 toVec4f() const;
  // A new reference to the value's text interned in vm; null when vm is null.
  ZellString* toString(ZellVM* vm) const;

  template <class T>
  T* ptr() const { return unpack_ptr32<T>(payload); }
  float asFloat() const;
};
static_assert(sizeof(ZellDynamic) == 8);

// Whether inst is of class cls or derives from it; a null instance passes.
int _zell_issub(ZellBaseClass* inst, const ZellClassDesc& cls);
// Every run-time error of a script ends the process here.
[[noreturn]] void throw_zell_error(const char* text);
