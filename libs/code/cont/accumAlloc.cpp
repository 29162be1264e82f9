/*
 * Hands out pieces of malloc'd blocks by moving a cursor forward. A piece is not freed singly:
 * reset rewinds the blocks and keeps them, freeAll returns them to the heap.
 */
#include "cont/accumAlloc.h"

#include <cstdlib>

#include "misc/qy_fatal.h"

// A zero size makes later blocks as large as the first.
AccumAlloc::AccumAlloc(int firstSize, int size) : blockSize(size ? size : firstSize) {
  head = newBlock(firstSize);
}

AccumBlock* AccumAlloc::newBlock(int size) {
  auto* p = static_cast<AccumBlock*>(malloc(size_t(size)));
  ASSERT(p);
  p->next = nullptr;
  p->cur = reinterpret_cast<char*>(p + 1);
  p->end = reinterpret_cast<char*>(p) + size;
  return p;
}

void* AccumAlloc::tryAlloc(AccumBlock* b, int size, int alignLog2) {
  char* p = alignUp(b->cur, alignLog2);
  // Alignment can push p past the end, and the negative difference would then turn into a huge
  // size_t, so that is tested first.
  if (p > b->end || size_t(b->end - p) < size_t(size)) return nullptr;
  b->cur = p + size;
  return p;
}

void* AccumAlloc::alloc(int size, int alignLog2) {
  for (AccumBlock* b = head; b; b = b->next)
    if (void* p = tryAlloc(b, size, alignLog2)) return p;
  // Room for the header, the worst alignment padding and the piece.
  int need = size + (1 << alignLog2) + kHeader - 1;
  // A piece too large for a normal block gets a block of its own size.
  AccumBlock* b = newBlock(need > blockSize ? need : blockSize);
  b->next = head;
  head = b;
  void* ptr = tryAlloc(b, size, alignLog2);
  ASSERT(ptr);
  return ptr;
}

void AccumAlloc::freeAll() {
  while (head) {
    AccumBlock* next = head->next;
    free(head);
    head = next;
  }
}

void AccumAlloc::reset() {
  for (AccumBlock* b = head; b; b = b->next) resetBlock(b);
}

int AccumAlloc::totalSize() const {
  int total = 0;
  for (const AccumBlock* b = head; b; b = b->next) total += int(b->end - reinterpret_cast<const char*>(b));
  return total;
}
