/*
 * Reads typed values from a script table and assembles paint parameters from them. The readers
 * return false for a missing key and leave the output untouched, while a value of the wrong type
 * is a script error naming the key. parse_paint_params records in flag bits which optional values
 * were given, so a given 0 differs from a missing one.
 */
#include <cstdio>
#include <cstring>

#include "voxelPoint.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"

namespace {

[[noreturn]] void wrong_type(const char* key, const char* expected) {
  char text[200];
  // The key is cut at 100 characters so that the rest of the message still fits.
  snprintf(text, sizeof text, "'%.100s' must be %s", key, expected);
  throw_zell_error(text);
}

}  // namespace

const ZellDynamic* table_lookup(ZellTable* table, const char* key) {
  if (!table) return nullptr;
  // The key is built in the table's own VM.
  ZellDynamic k(key, table->vm.get());
  ZellTableSlot* s = table->find(k);
  return s ? &s->value : nullptr;
}

bool table_float(ZellTable* table, const char* key, float* out) {
  const ZellDynamic* v = table_lookup(table, key);
  if (!v) return false;
  // Integers count as numbers, so 2 reads as 2.0.
  if (v->tag != ZT_FLOAT && v->tag != ZT_INT) wrong_type(key, "a number");
  *out = v->toFloat();
  return true;
}

bool table_bool(ZellTable* table, const char* key, bool* out) {
  const ZellDynamic* v = table_lookup(table, key);
  if (!v) return false;
  if (v->tag != ZT_BOOL) wrong_type(key, "a bool");
  *out = v->payload != 0;
  return true;
}

// The characters belong to the script string and are not copied; they must not be used after it is
// gone.
bool table_string(ZellTable* table, const char* key, const char** out) {
  const ZellDynamic* v = table_lookup(table, key);
  if (!v) return false;
  if (v->tag != ZT_STRING) wrong_type(key, "a string");
  *out = zell_chars(v->ptr<ZellString>());
  return true;
}

PaintParams parse_paint_params(ZellTable* table, float voxelSize) {
  PaintParams p;
  const char* mode;
  if (table_string(table, "mode", &mode)) {
    if (!strcmp(mode, "add"))
      p.mode = PAINT_ADD;
    else if (!strcmp(mode, "sub"))
      p.mode = PAINT_SUB;
    else if (!strcmp(mode, "blend"))
      p.mode = PAINT_BLEND;
    else
      throw_zell_error("invalid paint mode");
  }
  if (table_float(table, "gdist", &p.gdist)) {
    // Converts a distance to voxels: 0.5 with a voxel size of 0.25 becomes 2.
    p.gdist /= voxelSize;
    p.flags |= PAINT_GDIST;
  }
  static const char* const colours[5] = {"c0", "c1", "c2", "c3", "c4"};
  static const char* const masks[5] = {"mask0", "mask1", "mask2", "mask3", "mask4"};
  // Indexes from c0 through c4, so these five must stay adjacent floats in this order. The shifts
  // below likewise need consecutive flag bits.
  float* values = &p.c0;
  for (int k = 0; k < 5; k++) {
    if (table_float(table, colours[k], &values[k])) p.flags |= uint16_t(PAINT_C0 << k);
    bool on;
    // A mask given as false sets no bit, the same as a missing one.
    if (table_bool(table, masks[k], &on) && on) p.flags |= uint16_t(PAINT_MASK0 << k);
  }
  return p;
}
