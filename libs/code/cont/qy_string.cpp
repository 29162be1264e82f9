/*
 * Keeps a string in one heap block: a 4-byte length, the bytes, then a closing zero, hence the 5
 * extra bytes. Setting a length of 0 or less leaves no block.
 */
#include "cont/qy_string.h"

#include "misc/qy_heap.h"

void String::set(const char* s, int l) {
  char* fresh = nullptr;
  if (l > 0) {
    fresh = static_cast<char*>(dlmalloc(size_t(l) + 5));
    ASSERT(fresh);
    int32_t l32 = l;
    memcpy(fresh, &l32, 4);
    memcpy(fresh + 4, s, size_t(l));
    fresh[4 + l] = 0;
  }
  // The source may live in our own block: free it only after the copy.
  release();
  block = fresh;
}

void String::erase(int at, int l) {
  ASSERT(at>=0 && at+l<=len());
  ASSERT(l>0);
  int32_t rest = len() - at - l;
  // Moves the closing zero too: erasing 2 at 1 from "abcdef" moves 4 bytes and leaves "adef".
  memmove(block + 4 + at, block + 4 + at + l, size_t(rest) + 1);
  int32_t nl = len() - l;
  memcpy(block, &nl, 4);
}

char* String::allocZeroed(int l) {
  release();
  if (l <= 0) return nullptr;
  block = static_cast<char*>(dlmalloc(size_t(l) + 5));
  ASSERT(block);
  int32_t l32 = l;
  memcpy(block, &l32, 4);
  memset(block + 4, 0, size_t(l) + 1);
  return block + 4;
}

void String::release() {
  dlfree(block);
  block = nullptr;
}
