// ZellPool: the bump allocator behind every syntax-tree node, name copy, list
// cell and semantic record of one compilation.
//
// Memory comes in blocks of 256 KB from the one heap, so everything in the pool
// lies low and may be packed into 32-bit type words. A block starts with a
// header {free, end, next}; the chain starts at `current`. An allocation takes
// the first block in the chain with room. A request that fits no block gets a
// new one of max(block size, request + header): it becomes the current block
// when room is left over, else it joins the end of the chain and the current
// block stays. Nothing is freed before the pool itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "zell/nameSlice.h"

struct ZellPoolBlock {
  char* free;  // first unused byte; free <= end
  char* end;
  ZellPoolBlock* next;
};

struct ZellPool {
  static constexpr int32_t BLOCK_SIZE = 0x40000;

  ZellPoolBlock* current = nullptr;
  int32_t blockSize = BLOCK_SIZE;

  ZellPool() = default;
  ZellPool(const ZellPool&) = delete;
  ZellPool& operator=(const ZellPool&) = delete;
  ~ZellPool();

  // Requests of 8 bytes or more are 8-aligned (the pointer size here), of 4 to
  // 7 bytes 4-aligned; smaller ones are not aligned.
  void* alloc(size_t size);
  void* alloc(size_t size, size_t align);

  // A value-initialised T (default member initialisers apply), or one built
  // from the arguments.
  template <class T, class... Args>
  T* make(Args&&... args) {
    static_assert(alignof(T) <= 8);
    return new (alloc(sizeof(T), alignof(T))) T(static_cast<Args&&>(args)...);
  }

  // A NUL-terminated copy; an empty text gives {null, 0}. len -1 = up to the NUL.
  NameSlice copyText(const char* text, int32_t len = -1);

 private:
  void* allocFromNewBlock(size_t size, size_t align);
};
