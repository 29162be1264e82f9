// 32-bit pointer fields of the script runtime's records.
//
// Compiled code addresses strings, arrays, tables, closures and descriptors by
// fixed offsets with 4-byte pointer fields, so every such field holds the low 32
// bits of an address. That is sound only because everything those fields point
// at lies in the low 2 GiB (the shared heap, the script heap's arenas, the
// -no-pie executable, the JIT's code memory); `zell_pack` is the one place that
// checks it.
#pragma once

#include <cstdint>

#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"

inline uint32_t zell_pack(const void* p) {
  ASSERT(is_low_address(p));
  return uint32_t(reinterpret_cast<uintptr_t>(p));
}

template <class T>
inline T* zell_unpack(uint32_t bits) {
  return reinterpret_cast<T*>(uintptr_t(bits));
}

// A pointer field of exactly four bytes; 0 is null.
template <class T>
struct Ptr32 {
  uint32_t bits;

  T* get() const { return zell_unpack<T>(bits); }
  void set(const T* p) { bits = zell_pack(p); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return bits != 0; }
  bool operator==(decltype(nullptr)) const { return bits == 0; }
  bool operator!=(decltype(nullptr)) const { return bits != 0; }
};
static_assert(sizeof(Ptr32<int>) == 4);
