// ChainBuf: append-only buffer over a chain of fixed-size blocks. Cleared chains
// return their blocks to the pool's free list, so a frame's records cost no heap
// traffic once the pool has warmed up. A record never straddles two blocks.
#pragma once

#include <cstdint>

#include "misc/qy_fatal.h"

// Aligned to 16 so the data area behind it keeps the heap's alignment.
struct alignas(16) ChainBlock {
  char* data;     // right behind this header
  uint32_t used;  // bytes handed out
  uint32_t size;  // capacity of the data area
  ChainBlock* next;
};

struct ChainBufPool {
  ChainBlock* freeList = nullptr;
  int blockSize = 0;  // data bytes per block

  explicit ChainBufPool(int size) : blockSize(size) {}
  ChainBufPool(const ChainBufPool&) = delete;
  ChainBufPool& operator=(const ChainBufPool&) = delete;
  ~ChainBufPool();

  ChainBlock* getBlock();
};

template <class T>
struct ChainBuf {
  ChainBlock* first = nullptr;
  ChainBlock* last = nullptr;
  ChainBufPool* pool = nullptr;

  explicit ChainBuf(ChainBufPool* p) : pool(p) {}
  ChainBuf(const ChainBuf&) = delete;
  ChainBuf& operator=(const ChainBuf&) = delete;
  ~ChainBuf() { clear(); }

  // The common case inline and short (used never exceeds size); a new block
  // out of line.
  void* alloc(uint32_t n) {
    ChainBlock* b = last;
    if (b && b->size - b->used >= n) {
      void* p = b->data + b->used;
      b->used += n;
      return p;
    }
    return allocInNewBlock(n);
  }

  void clear() {
    for (ChainBlock* b = first; b;) {
      ChainBlock* next = b->next;
      b->used = 0;
      b->next = pool->freeList;
      pool->freeList = b;
      b = next;
    }
    first = last = nullptr;
  }

 private:
  [[gnu::noinline]] void* allocInNewBlock(uint32_t n) {
    if (!last || !fits(last, n)) {
      ChainBlock* b = pool->getBlock();
      b->next = nullptr;
      (last ? last->next : first) = b;
      last = b;
    }
    void* p = fits(last, n) ? last->data + last->used : nullptr;
    ASSERT(p);
    last->used += n;
    return p;
  }

  static bool fits(const ChainBlock* b, uint32_t n) { return b->used + n <= b->size && b->used + n >= n; }
};
