// 32-bit packed pointers.
//
// Zell keeps the text's 32-bit layout for its type words and run-time records:
// a pointer stored there must lie in the low 2 GiB, which holds for everything
// the one heap, the compiler's pool and the executable's image give out. Every
// pointer that goes into such a field passes through pack_ptr32, so a stray high
// address is caught where it is stored rather than where it is read back.
#pragma once

#include <cstdint>

#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"

inline uint32_t pack_ptr32(const void* p) {
  ASSERT(is_low_address(p));
  return uint32_t(reinterpret_cast<uintptr_t>(p));
}

template <class T>
inline T* unpack_ptr32(uint32_t word) {
  return reinterpret_cast<T*>(uintptr_t(word));
}
