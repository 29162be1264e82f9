// The runtime entry points generated code calls: plain functions of the
// System V convention, reached through an absolute address.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

struct ZellRefCounted;
struct ZellVM;
struct ZellString;
struct ZellVec4fBox;
struct ZellTimerBox;
struct ZellDynamic;
struct ZellTable;
struct ZellArray;

constexpr uint32_t CONCAT_TOO_LONG = 0xFFFFFFFF;

struct AsmRuntime {
  void (*releaseRef)(ZellRefCounted* o);  // the count has reached zero
  void (*freeVec4f)(ZellVec4fBox* box);
  void (*freeInt64)(ZellTimerBox* box);
  // The payload of a copy: one more reference or a new box.
  uint32_t (*copyValue)(uint32_t tag, uint32_t payload);
  // Drops what the dynamic value at the address owns.
  void (*releaseDynamic)(ZellDynamic* v);
  // Dispatch thunks: an argument converted for a parameter (below); the box
  // of a vec4f result; a string default interned in the VM.
  uint32_t (*convertArg)(const ZellDynamic* arg, uint32_t type, ZellVM* vm, void* dst);
  uint32_t (*boxVec4f)(ZellVM* vm, __m128 v);
  uint32_t (*newString)(ZellVM* vm, const char* text, int len);
  // A class instance's raw cell, and its return.
  uint32_t (*allocObject)(ZellVM* vm, uint32_t bytes);
  void (*freeObject)(ZellVM* vm, void* cell, uint32_t bytes);
  // Strings: a concatenation and a dynamic value's text, new references. A
  // concatenation too long to make gives CONCAT_TOO_LONG (never a string's
  // address: strings are aligned), which the generated code reports.
  uint32_t (*concatStrings)(ZellVM* vm, ZellString* a, ZellString* b);
  uint32_t (*dynamicToString)(ZellVM* vm, const ZellDynamic* v);
  // Dynamic equality (ints against floats by value, strings by identity).
  uint32_t (*dynamicEquals)(const ZellDynamic* a, const ZellDynamic* b);
  // New containers, one reference each.
  uint32_t (*newTable)(ZellVM* vm, int size);
  uint32_t (*newArray)(ZellVM* vm, int capacity);
  // Table entries by the key's and value's addresses; false for a key that
  // cannot be hashed (newSlot) or is missing (set, get).
  bool (*tableNewSlot)(ZellTable* t, const ZellDynamic* key, const ZellDynamic* value);
  bool (*tableSet)(ZellTable* t, const ZellDynamic* key, const ZellDynamic* value);
  bool (*tableGet)(ZellTable* t, const ZellDynamic* key, ZellDynamic* out);
  // Takes over the value: tag in the low half, payload in the high half.
  void (*arrayAppend)(ZellArray* a, uint64_t value);
};

extern const AsmRuntime ASM_RUNTIME;

// Tag bits of the dynamic payloads a copy must duplicate: counted (bit 31), a
// vec4f box (0x100), a timer box (0x20).
constexpr int32_t ZT_COPIED_PAYLOADS = int32_t(0x80000120);

// What `convertArg` reports: the argument's tag is not accepted, or it names
// an instance or closure of another class or signature.
enum : uint32_t { DISPATCH_ARG_OK, DISPATCH_ARG_BAD_TYPE, DISPATCH_ARG_MISMATCH };

// The argument as a parameter of the run-time type word receives it, written
// to dst: 8 bytes (a 32-bit value zero-extended, or a dynamic value's tag and
// payload), 16 for a vec4f.
uint32_t dispatch_convert_arg(const ZellDynamic* arg, uint32_t type, ZellVM* vm, void* dst);
