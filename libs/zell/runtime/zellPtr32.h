// 32-bit pointer fields of the script runtime's records.
//
// Compiled code addresses strings, arrays, tables, closures and descriptors by
// fixed offsets with 4-byte pointer fields. Every store goes through pack_ptr32,
// which checks that the address lies in the low 2 GiB.
#pragma once

#include "zell/ptr32.h"

// A pointer field of exactly four bytes; 0 is null.
template <class T>
struct Ptr32 {
  uint32_t bits;

  T* get() const { return unpack_ptr32<T>(bits); }
  void set(const T* p) { bits = pack_ptr32(p); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return bits != 0; }
  bool operator==(decltype(nullptr)) const { return bits == 0; }
  bool operator!=(decltype(nullptr)) const { return bits != 0; }
};
static_assert(sizeof(Ptr32<int>) == 4);
