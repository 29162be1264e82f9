#include "cont/qy_chainBuf.h"

#include "misc/qy_heap.h"

ChainBufPool::~ChainBufPool() {
  while (freeList) {
    ChainBlock* next = freeList->next;
    dlfree(freeList);
    freeList = next;
  }
}

ChainBlock* ChainBufPool::getBlock() {
  if (ChainBlock* b = freeList) {
    freeList = b->next;
    // Free blocks lie anywhere in memory: fetch the next one's header now, or
    // the next pop waits for it (one miss per block after a frame's draw).
    __builtin_prefetch(freeList, 1);
    b->next = nullptr;
    return b;
  }
  auto* b = static_cast<ChainBlock*>(dlmalloc(sizeof(ChainBlock) + size_t(blockSize)));
  if (!b) fatal("Not enough memory");
  *b = {reinterpret_cast<char*>(b + 1), 0, uint32_t(blockSize), nullptr};
  return b;
}
