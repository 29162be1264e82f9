#include "occupancyGrid.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"
#include "zell/runtime/zellValue.h"

namespace {
// Far beyond any real shape; keeps every byte index an exact int64.
constexpr int64_t MAX_GRID_BYTES = int64_t(1) << 32;
}  // namespace

OccupancyGrid::~OccupancyGrid() { dlfree(bits); }

void OccupancyGrid::set(int x, int y, int z, bool value) {
  int64_t i = byteIndex(x, y, z);
  if (i < 0) {
    growTo(x >> 1, y >> 1, z >> 1);
    i = byteIndex(x, y, z);
  }
  uint8_t mask = uint8_t(1 << bitOf(x, y, z));
  bits[i] = value ? bits[i] | mask : bits[i] & ~mask;
}

void OccupancyGrid::growTo(int cx, int cy, int cz) {
  int c[3] = {cx, cy, cz};
  int64_t lo[3], hi[3];
  bool empty = !bits;
  for (int a = 0; a < 3; a++) {
    lo[a] = empty ? c[a] : std::min<int64_t>(origin[a], c[a]);
    hi[a] = empty ? int64_t(c[a]) + 1 : std::max<int64_t>(int64_t(origin[a]) + size[a], int64_t(c[a]) + 1);
  }
  int64_t n[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  if (n[0] * n[1] > MAX_GRID_BYTES || n[2] > MAX_GRID_BYTES / (n[0] * n[1])) {
    char text[200];
    snprintf(text, sizeof text, "voxel grid of %lld x %lld x %lld cells is too large", (long long)n[0],
             (long long)n[1], (long long)n[2]);
    throw_zell_error(text);
  }
  int64_t bytes = n[0] * n[1] * n[2];
  if (bytes > capacity) {
    // Half again as much room: a growing shape widens its box by a layer of
    // cells at a time.
    int64_t room = std::max(bytes, std::min(capacity + capacity / 2, MAX_GRID_BYTES));
    auto* fresh = static_cast<uint8_t*>(dlmalloc(size_t(room)));
    ASSERT(fresh);
    if (bits) memcpy(fresh, bits, size_t(int64_t(size[0]) * size[1] * size[2]));
    dlfree(bits);
    bits = fresh;
    capacity = room;
  }
  // Every row lands at or after where it was, so moving them last first
  // never overwrites one still to move; behind each moved row the gap up to
  // the next is cleared.
  int64_t cleared = bytes;
  for (int z = size[2] - 1; z >= 0; z--)
    for (int y = size[1] - 1; y >= 0; y--) {
      int64_t from = (int64_t(y) + int64_t(z) * size[1]) * size[0];
      int64_t to = ((origin[1] + y - lo[1]) + (origin[2] + z - lo[2]) * n[1]) * n[0] + (origin[0] - lo[0]);
      memmove(bits + to, bits + from, size_t(size[0]));
      memset(bits + to + size[0], 0, size_t(cleared - to - size[0]));
      cleared = to;
    }
  memset(bits, 0, size_t(cleared));
  for (int a = 0; a < 3; a++) {
    origin[a] = int32_t(lo[a]);
    size[a] = int32_t(n[a]);
  }
}
