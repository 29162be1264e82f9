// Static type words: the compiler's type of every declaration and expression.
//
// A word whose two low bits are 0 is a plain type code, equal to the low 16 bits
// of the run-time value tag of the same kind. Otherwise the low bits (RST_PTYPE)
// tag a packed 32-bit pointer: RSTP_FUNCTION to a FuncType, RSTP_CLASS to the
// CLASS node of a class used as a value, RSTP_INSTANCE to the CLASS node of an
// instance's class, or, until the semantic pass resolves it, to a NAMEREF node
// holding the class name. Pointed-to records live in the pool, which is low and
// at least 4-byte aligned, so the packing is lossless.
#pragma once

#include <cstdint>

#include "zell/ptr32.h"

struct AstNode;
struct AstClass;
struct FuncType;

enum : uint32_t {
  RST_VOID = 0,          // no value: the return type of procedures
  RST_NULL = 4,
  RST_BOOL = 8,
  RST_INT = 16,          // 32-bit
  RST_TIMER = 32,
  RST_FLOAT = 64,        // 32-bit
  RST_STRING = 128,
  RST_VEC4F = 256,       // four floats
  RST_ENTITYID = 512,
  RST_ARRAY = 1024,
  RST_TABLE = 2048,
  RST_CLOSURE = 4096,
  RST_FUNCTION = 8192,   // a plain function value of any signature
  RST_INSTANCE = 0x4000, // an instance of any class
  RST_CLASS = 0x8000,    // any class as a value
  RST_OUTER = 0x10000,   // a boxed captured variable
  RST_DYNAMIC = 0xFFFC,  // any value, carried with its run-time tag
  RST_UNKNOWN = 0x800000 // not known yet: taken from the initialiser or the returns
};

enum : uint32_t {
  RSTP_FUNCTION = 1,
  RSTP_CLASS = 2,
  RSTP_INSTANCE = 3,
};

constexpr uint32_t RST_PTYPE(uint32_t word) { return word & 3; }

// Tags a pool record's address as a type word.
inline uint32_t rst_make_pointer(const void* record, uint32_t ptype) {
  uint32_t packed = pack_ptr32(record);
  ASSERT((packed&3)==0);
  ASSERT(ptype!=0 && ptype<=3);
  return packed | ptype;
}

// The record of a tagged type word; the caller knows its kind from RST_PTYPE.
template <class T>
inline T* rst_pointer(uint32_t word) {
  return unpack_ptr32<T>(word & ~3u);
}

inline uint32_t function_type_word(const FuncType* f) { return rst_make_pointer(f, RSTP_FUNCTION); }
inline uint32_t class_value_type_word(const AstClass* c) { return rst_make_pointer(c, RSTP_CLASS); }
// An instance of the class whose CLASS node, or not yet resolved NAMEREF, is given.
inline uint32_t instance_type_word(const AstNode* classOrName) { return rst_make_pointer(classOrName, RSTP_INSTANCE); }
