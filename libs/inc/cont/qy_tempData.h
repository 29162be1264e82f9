// TempData: owner of one 1 MiB scratch block, one 4-byte value per cell of a
// 512 x 512 heightmap. A holder must hold its block when destroyed.
#pragma once

#include <cstring>

#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"

template <class T>
struct TempData {
  static constexpr size_t kBytes = 1u << 20;
  T* data = nullptr;

  TempData() {
    data = static_cast<T*>(dlrealloc(nullptr, kBytes));
    ASSERT(data);
    memset(static_cast<void*>(data), 0, kBytes);
  }
  TempData(const TempData&) = delete;
  TempData& operator=(const TempData&) = delete;
  ~TempData() { release(); }

  // Not cleared: the caller overwrites it.
  void alloc() {
    ASSERT(!data);
    data = static_cast<T*>(dlrealloc(nullptr, kBytes));
    ASSERT(data);
  }
  void release() {
    ASSERT(data);
    dlfree(data);
    data = nullptr;
  }
};
