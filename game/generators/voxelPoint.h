// The records of the voxel shape: a surface point, a collapsed point waiting
// for its faces to be refilled, and the parsed paint table.
#pragma once

#include <emmintrin.h>

#include <cstdint>

struct ZellTable;
struct ZellDynamic;

// One surface point. gdist and c0..c4 are contiguous: `values` walks them.
struct alignas(16) VoxelPoint {
  __m128 offset;  // inside the voxel, in voxel units
  __m128 normal;  // unit length over x, y, z
  int32_t x, y, z;
  float gdist;  // growth still to go, in voxel units
  float c0, c1, c2, c3, c4;

  float* values() { return &gdist; }
  const float* values() const { return &gdist; }
};

struct CollapsedPoint {
  int32_t index;
  float gdist;  // at the moment of collapse
};

enum : uint16_t {
  PAINT_C0 = 0x01,
  PAINT_GDIST = 0x20,
  PAINT_MASK0 = 0x400,
};
enum : uint8_t { PAINT_BLEND = 0, PAINT_ADD = 1, PAINT_SUB = 2 };

// gdist already in voxel units; gdist and c0..c4 contiguous like a point's.
struct PaintParams {
  float gdist = 0, c0 = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
  uint16_t flags = 0;
  uint8_t mode = PAINT_BLEND;

  const float* values() const { return &gdist; }
  // The flag of value k of `values` (0 gdist, 1..5 c0..c4).
  static uint16_t flagOf(int k) { return k == 0 ? uint16_t(PAINT_GDIST) : uint16_t(PAINT_C0 << (k - 1)); }
};

// Every key is optional and the table may be null. A bad "mode" text is the
// script error "invalid paint mode"; a value of the wrong type names its key.
PaintParams parse_paint_params(ZellTable* table, float voxelSize);

// Script-table readers shared by the generator operations: false when the
// key is missing; a value of another type is a script error naming the key.
// The value under key, or null (also for a null table).
const ZellDynamic* table_lookup(ZellTable* table, const char* key);
bool table_float(ZellTable* table, const char* key, float* out);
bool table_bool(ZellTable* table, const char* key, bool* out);
bool table_string(ZellTable* table, const char* key, const char** out);
