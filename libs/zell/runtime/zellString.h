// Interned strings: immutable, one object per distinct text per VM, so equal
// strings are the same object and compare by pointer. The empty string is not an
// object: it is the null pointer.
#pragma once

#include "zell/runtime/zellValue.h"

// length + 21 bytes: header, length, hash, the bytes and a NUL.
struct ZellString : ZellRefCounted {
  int32_t length;
  uint32_t hash;  // ZellVM::stringHash of the bytes
  char chars[];

  static uint32_t bytesFor(int len) { return uint32_t(len) + 21; }
  // The string's VM frees it; a lookup key with no VM is left alone.
  void release();
};
static_assert(sizeof(ZellString) == 20);

// The longest string a concatenation may make: its cell's size stays a positive int.
constexpr int64_t ZELL_MAX_STRING_LENGTH = 0x7FFFFFFF - 21;

// The text of a possibly empty string.
inline const char* zell_chars(const ZellString* s) { return s ? s->chars : ""; }
