// Growable arrays of dynamic values. Storage grows by doubling from 4 and halves
// when use falls below a quarter; elements move bitwise, so a ZellDynamic never
// holds its own address.
#pragma once

#include "zell/runtime/zellValue.h"

// 24 bytes. data holds cap elements from the VM's heap; [num, cap) hold nothing.
struct ZellArray : ZellRefCounted {
  Ptr32<ZellDynamic> data;
  int32_t num;
  int32_t cap;

  ZellDynamic& at(int i) { return data.get()[i]; }
  void resize(int n);
  // Takes over v.
  void append(ZellRawValue v);
  void extend(ZellArray* other);
  // Takes over v; the first equal element's index or -1.
  int find(ZellRawValue v);
  // The removed element, owned by the caller; null for an index out of range.
  ZellRawValue remove(int index);
  void clear();
  void release();

  void realloc(int n);
};
static_assert(sizeof(ZellArray) == 24);
