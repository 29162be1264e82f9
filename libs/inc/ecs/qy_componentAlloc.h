// Engine-heap allocation for the classes of the game-object world.
//
// Components, their shared records and the other heap objects of the world are
// allocated by class: `new` takes the block from dlmalloc and `delete` returns it,
// so blocks can cross into the game-logic module, which shares the heap. Pools
// construct in place through the placement form.
#pragma once

#include <cstddef>

#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"

struct EngineHeapAlloc {
  static void* operator new(size_t n) {
    void* p = dlmalloc(n);
    ASSERT(p);
    return p;
  }
  static void* operator new(size_t, void* p) { return p; }
  static void operator delete(void* p) { dlfree(p); }
};
