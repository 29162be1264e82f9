/*
 * Allocates, reads and frees the heap blocks behind parameter values. Counted blocks start with a
 * four-byte count and their contents follow it, while a vector's block is bare floats. The keyed
 * getters all go through findKey, then read the value half of the pair it found.
 */
#include "genParam.h"

#include <cstring>

#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"
#include "zell/ptr32.h"

namespace {

char* block_of(const GenParam* p) { return unpack_ptr32<char>(p->payload); }

}  // namespace

void* gen_param_block(int32_t count, int32_t itemBytes) {
  // Three array elements of 8 bytes take 4 + 3 * 8 = 28 bytes.
  size_t bytes = 4 + size_t(count) * size_t(itemBytes);
  auto* block = static_cast<char*>(dlmalloc(bytes));
  ASSERT(block);
  memset(block, 0, bytes);
  memcpy(block, &count, 4);
  return block;
}

int32_t GenParam::count() const {
  int32_t n;
  memcpy(&n, block_of(this), 4);
  return n;
}
GenParam* GenParam::items() const { return reinterpret_cast<GenParam*>(block_of(this) + 4); }
const char* GenParam::chars() const { return block_of(this) + 4; }
const float* GenParam::floats() const { return reinterpret_cast<const float*>(block_of(this)); }

// Recursive, children before their block, since the count and items are read from that block. Tag
// and payload are not reset, so a second call would free the same block again.
void GenParam::release() {
  switch (tag) {
    case GP_UNFILLED:
    case GP_NULL:
    case GP_BOOL:
    case GP_INT:
    case GP_FLOAT: return;
    case GP_VEC4:
    case GP_STRING: return dlfree(block_of(this));
    case GP_TABLE: {
      GenParam* pairs = items();
      for (int32_t i = 0, n = count(); i < n; i++) {
        pairs[2 * i + 1].release();
        pairs[2 * i].release();
      }
      return dlfree(block_of(this));
    }
    case GP_ARRAY: {
      GenParam* elems = items();
      for (int32_t i = 0, n = count(); i < n; i++) elems[i].release();
      return dlfree(block_of(this));
    }
  }
  ASSERT(false);
}

int GenParam::findKey(const char* name) const {
  if (tag != GP_TABLE) return -1;
  const size_t len = strlen(name);
  const GenParam* pairs = items();
  for (int32_t i = 0, n = count(); i < n; i++) {
    const GenParam& key = pairs[2 * i];
    // Comparing lengths first keeps memcmp inside the key's characters.
    if (key.tag == GP_STRING && size_t(key.count()) == len && memcmp(key.chars(), name, len) == 0) return i;
  }
  return -1;
}

bool GenParam::getBool(const char* name, bool def) const {
  int i = findKey(name);
  if (i < 0) return def;
  // findKey counts pairs, not items: pair 2 has its key at item 4 and its value at item 5.
  const GenParam& v = items()[2 * i + 1];
  if (v.tag == GP_INT || v.tag == GP_BOOL) return v.payload != 0;
  if (v.tag == GP_NULL) return false;
  return def;
}

int GenParam::getInt(const char* name, int def) const {
  int i = findKey(name);
  if (i < 0) return def;
  const GenParam& v = items()[2 * i + 1];
  return v.tag == GP_INT ? int32_t(v.payload) : def;
}
