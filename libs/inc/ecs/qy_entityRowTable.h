// Where entities live inside one world state: the row tables of the classes.
//
// A row is 32-bit words: the entity id, then the pool slot of each component of
// the class in component-index order. Rows of one class are dense (no holes:
// removal moves the last row into the gap) so a visit of a class is a linear
// walk, and cloning a table is one block copy. Rows use the process heap.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "misc/qy_fatal.h"

// One word: the class index in bits 0-9, the row in bits 10-31.
struct EntityIndex {
  uint32_t c : 10 = 0;
  uint32_t row : 22 = 0;

  EntityIndex() = default;
  EntityIndex(uint32_t cls, uint32_t r) : c(cls & 0x3FF), row(r) {}
  uint32_t word() const { return c | row << 10; }
};
static_assert(sizeof(EntityIndex) == 4);

static constexpr int MAX_ROWS_PER_CLASS = 0x400000;  // the 22 row bits of EntityIndex

struct EntityRowTable {
  uint8_t* data = nullptr;  // null while the table never held a row
  int32_t rowSize = 0;      // 4 * (1 + components of the class)
  int32_t num = 0;          // rows 0 .. num-1 are live
  int32_t cap = 0;

  EntityRowTable() = default;
  EntityRowTable(const EntityRowTable& src);
  EntityRowTable& operator=(const EntityRowTable&) = delete;
  ~EntityRowTable() { free(data); }

  uint32_t* row(int r) { return reinterpret_cast<uint32_t*>(data + size_t(r) * size_t(rowSize)); }

  void init(int32_t size) {
    ASSERT(!data);
    rowSize = size;
  }
  int add(int32_t reserve);
  uint32_t remove(int index);
  void resizeForLoad(int32_t n);

 private:
  void reallocRows(int32_t rows);
};

inline void EntityRowTable::reallocRows(int32_t rows) {
  size_t bytes = size_t(rows) * size_t(rowSize);
  void* np = realloc(data, bytes ? bytes : 1);
  ASSERT(np);
  data = static_cast<uint8_t*>(np);
  cap = rows;
}

// Exactly num rows: a clone's tables carry no spare room.
inline EntityRowTable::EntityRowTable(const EntityRowTable& src) : rowSize(src.rowSize) {
  if (!src.data) return;
  size_t bytes = size_t(src.num) * size_t(rowSize);
  data = static_cast<uint8_t*>(malloc(bytes ? bytes : 1));
  ASSERT(data);
  memcpy(data, src.data, bytes);
  num = cap = src.num;
}

// Doubling, or num + reserve when doubling is too small; at least 8 rows.
inline int EntityRowTable::add(int32_t reserve) {
  if (num >= MAX_ROWS_PER_CLASS) fatal("Too many entities per class (%d)", num);
  if (num >= cap) {
    int32_t c = 2 * cap >= num + 1 ? 2 * cap : num + reserve;
    reallocRows(c < 8 ? 8 : c);
  }
  return num++;
}

// Returns the id of the row moved into the gap, 0 when the last row went.
inline uint32_t EntityRowTable::remove(int index) {
  ASSERT(index<num);
  num--;
  if (index == num) return 0;
  memcpy(row(index), row(num), size_t(rowSize));
  return row(index)[0];
}

// The reader sizes a table to its saved row count before filling the rows.
inline void EntityRowTable::resizeForLoad(int32_t n) {
  ASSERT(n>=0);
  if (n > MAX_ROWS_PER_CLASS - 1) fatal("Too many entities per class (%d)", n);
  reallocRows(n);
  num = n;
}
