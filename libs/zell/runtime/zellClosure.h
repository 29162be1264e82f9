// Closures and the outer boxes they share with the function that made them.
#pragma once

#include "cont/qy_string.h"
#include "zell/runtime/zellValue.h"

struct ZellFuncDesc;

// Header (kind = ZellFuncDesc* | 1), then one counted reference (or null) per
// outer value of the function: 12 + 4 x outer count bytes.
struct ZellClosure : ZellRefCounted {
  Ptr32<ZellRefCounted> outers[];

  ZellFuncDesc* desc() const { return unpack_ptr32<ZellFuncDesc>(kind & ~3u); }
  int outerCount() const;
  static uint32_t bytesFor(int outerCount) { return 12 + 4 * uint32_t(outerCount); }
  void release();
  String typeToString() const;
};
static_assert(sizeof(ZellClosure) == 12);

// A captured local: header (kind RST_OUTER), its static type word, then the value
// in its static form: 4 bytes (20-byte box), a ZellDynamic (24) or a vec4f (32).
struct ZellOuter : ZellRefCounted {
  uint32_t type;
  union {
    uint32_t word;
    ZellRawValue dynamic;
    float vec[4];
  };

  static uint32_t bytesFor(uint32_t type);
  void release();
};
static_assert(sizeof(ZellOuter) == 32);

// ZellVM::newClosure and ZellVM::newOuter as compiled code calls them.
ZellClosure* zell_new_closure(ZellVM* vm, const ZellFuncDesc* desc);
ZellOuter* zell_new_outer(ZellVM* vm, uint32_t typeWord);
