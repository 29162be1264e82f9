/*
 * Serves requests by walking the block chain from `current` and moving the free pointer of the
 * first block with room. When take() fails on every block, allocFromNewBlock makes one large
 * enough for its own take() to succeed. Text copies use the same path, and the destructor returns
 * the whole chain, which ends the life of all pointers handed out.
 */
#include "zell/pool.h"

#include <cstring>

#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"

namespace {

// align must be a power of two: 0x1003 at 8 becomes 0x100A with the low three bits cleared,
// 0x1008.
char* align_up(char* p, size_t align) {
  uintptr_t a = (reinterpret_cast<uintptr_t>(p) + align - 1) & ~uintptr_t(align - 1);
  return reinterpret_cast<char*>(a);
}

// Room left in b for size bytes at the given alignment, or null.
void* take(ZellPoolBlock* b, size_t size, size_t align) {
  char* p = align_up(b->free, align);
  // Alignment can push p past the end, and the negative difference would turn into a huge size_t,
  // so that is tested first.
  if (p > b->end || size > size_t(b->end - p)) return nullptr;
  b->free = p + size;
  return p;
}

}  // namespace

ZellPool::~ZellPool() {
  for (ZellPoolBlock* b = current; b;) {
    // The link lives inside the block, so it is read before the block is freed.
    ZellPoolBlock* next = b->next;
    dlfree(b);
    b = next;
  }
}

void* ZellPool::alloc(size_t size) { return alloc(size, size >= 8 ? 8 : size >= 4 ? 4 : 1); }

void* ZellPool::alloc(size_t size, size_t align) {
  ASSERT(align==1 || align==2 || align==4 || align==8);
  for (ZellPoolBlock* b = current; b; b = b->next)
    if (void* p = take(b, size, align)) return p;
  return allocFromNewBlock(size, align);
}

void* ZellPool::allocFromNewBlock(size_t size, size_t align) {
  ASSERT(size<=0x7fff0000);
  size_t bytes = sizeof(ZellPoolBlock) + size;
  if (bytes < size_t(blockSize)) bytes = size_t(blockSize);
  void* pool = dlmalloc(bytes);
  ASSERT(pool);
  auto* b = static_cast<ZellPoolBlock*>(pool);
  b->free = reinterpret_cast<char*>(b + 1);
  b->end = reinterpret_cast<char*>(b) + bytes;
  b->next = nullptr;
  void* p = take(b, size, align);  // a fresh block's storage is 8-aligned
  if (b->free < b->end || !current) {
    b->next = current;
    current = b;
  } else {
    ZellPoolBlock* last = current;
    while (last->next) last = last->next;
    last->next = b;
  }
  return p;
}

NameSlice ZellPool::copyText(const char* text, int32_t len) {
  if (text && len < 0) len = int32_t(strlen(text));
  if (!text || len <= 0) return {};
  char* p = static_cast<char*>(alloc(size_t(len) + 1, 1));
  memcpy(p, text, size_t(len));
  p[len] = 0;
  return {p, len};
}
