// One generator parameter: a 32-bit tag bit and a 32-bit payload. Vectors,
// strings, tables and arrays live in blocks from the engine heap (low, so the
// payload holds the packed address); a value owns the whole tree below it.
// Blocks under construction are zero-filled, so an entry that was never
// converted has tag GP_UNFILLED and releasing the top frees what was built.
#pragma once

#include <cstdint>

enum GenParamTag : uint32_t {
  GP_UNFILLED = 0,
  GP_NULL = 1,
  GP_BOOL = 2,
  GP_INT = 4,
  GP_FLOAT = 8,
  GP_VEC4 = 16,    // four floats
  GP_STRING = 32,  // int32 length, the characters, a zero
  GP_TABLE = 64,   // int32 count, then count (key, value) pairs
  GP_ARRAY = 128,  // int32 count, then count elements
};

struct GenParam {
  uint32_t tag;
  uint32_t payload;

  // Frees what the value holds; the value itself stays as it is.
  void release();
  // The first pair whose key is a string equal to name; -1 when there is none
  // or this is not a table.
  int findKey(const char* name) const;
  // An int or bool value != 0, null false; a missing key or another kind: def.
  bool getBool(const char* name, bool def) const;
  // Only an int value counts; anything else: def.
  int getInt(const char* name, int def) const;

  // The block behind a pointer payload.
  int32_t count() const;  // strings: length; tables: pairs; arrays: elements
  GenParam* items() const;  // table pairs (key, value, ...) or array elements
  const char* chars() const;
  const float* floats() const;
};
static_assert(sizeof(GenParam) == 8);

// Blocks of the kinds above, zero-filled behind their count.
void* gen_param_block(int32_t count, int32_t itemBytes);
