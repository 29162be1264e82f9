// The solid voxels of a voxel shape: one bit per voxel, one byte per cell of
// 2 x 2 x 2 voxels, cells stored x fastest, then y, then z. The grid grows
// exactly to the smallest box holding every cell ever set; its block keeps
// room beyond the box, so most growths move the rows in place instead of
// filling fresh pages.
#pragma once

#include <cstddef>
#include <cstdint>

struct OccupancyGrid {
  uint8_t* bits = nullptr;
  int32_t origin[3] = {0, 0, 0};  // in cells
  int32_t size[3] = {0, 0, 0};
  int64_t capacity = 0;  // bytes of `bits`

  OccupancyGrid() = default;
  OccupancyGrid(const OccupancyGrid&) = delete;
  OccupancyGrid& operator=(const OccupancyGrid&) = delete;
  ~OccupancyGrid();

  // False outside the grid.
  bool test(int x, int y, int z) const {
    int64_t i = byteIndex(x, y, z);
    return i >= 0 && (bits[i] >> bitOf(x, y, z) & 1);
  }
  // Starts loading the voxel's byte when it is inside the grid.
  void prefetch(int x, int y, int z) const {
    int64_t i = byteIndex(x, y, z);
    if (i >= 0) __builtin_prefetch(bits + i);
  }
  // Grows the grid to hold the voxel's cell first; a grid too large for
  // memory is a script error naming its size.
  void set(int x, int y, int z, bool value);

  static int bitOf(int x, int y, int z) { return (x & 1) << 2 | (y & 1) << 1 | (z & 1); }
  // The byte of voxel (x, y, z), or -1 outside the grid.
  int64_t byteIndex(int x, int y, int z) const {
    int64_t cx = int64_t(x >> 1) - origin[0], cy = int64_t(y >> 1) - origin[1], cz = int64_t(z >> 1) - origin[2];
    // One unsigned comparison per axis catches both sides.
    if ((uint64_t(cx) >= uint64_t(size[0])) | (uint64_t(cy) >= uint64_t(size[1])) | (uint64_t(cz) >= uint64_t(size[2])))
      return -1;
    return (cy + cz * size[1]) * size[0] + cx;
  }

 private:
  void growTo(int cx, int cy, int cz);
};
