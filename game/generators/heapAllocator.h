// An allocator for the sparsehash tables of the generators: their buckets
// come from the engine heap, whose large blocks sit on huge pages, instead of
// the C library's. The voxel map is probed at random several times per grown
// point, so its page faults and TLB misses are most of a growth step's cost.
#pragma once

#include <cstddef>
#include <new>

#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"

template <class T>
struct HeapAllocator {
  using value_type = T;
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using pointer = T*;
  using const_pointer = const T*;
  using reference = T&;
  using const_reference = const T&;
  template <class U>
  struct rebind {
    using other = HeapAllocator<U>;
  };

  HeapAllocator() = default;
  template <class U>
  HeapAllocator(const HeapAllocator<U>&) {}

  pointer allocate(size_type n, const_pointer = nullptr) {
    auto* p = static_cast<pointer>(dlmalloc(n * sizeof(T)));
    ASSERT(p);
    return p;
  }
  void deallocate(pointer p, size_type) { dlfree(p); }
  size_type max_size() const { return size_type(-1) / sizeof(T); }
  void construct(pointer p, const T& value) { new (p) T(value); }
  void destroy(pointer p) { p->~T(); }
  bool operator==(const HeapAllocator&) const { return true; }
  bool operator!=(const HeapAllocator&) const { return false; }
};
