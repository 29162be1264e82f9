// Closure bytes kept in memory, for sq_writeclosure and sq_readclosure.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "squirrel.h"

struct SqBytes {
  std::vector<char> data;
  size_t pos = 0;
  size_t limit = SIZE_MAX;  // reads stop here, as a truncated file would
};

inline SQInteger write_bytes(SQUserPointer up, SQUserPointer p, SQInteger n) {
  auto* b = static_cast<SqBytes*>(up);
  b->data.insert(b->data.end(), static_cast<char*>(p), static_cast<char*>(p) + n);
  return n;
}

inline SQInteger read_bytes(SQUserPointer up, SQUserPointer p, SQInteger n) {
  auto* b = static_cast<SqBytes*>(up);
  size_t end = std::min(b->data.size(), b->limit);
  if (b->pos + size_t(n) > end) return -1;
  memcpy(p, b->data.data() + b->pos, size_t(n));
  b->pos += size_t(n);
  return n;
}
