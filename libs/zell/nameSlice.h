// A name or literal text as the compiler keeps it: {chars, length}, not owned.
// Identifier names point into the module text; pool copies carry a NUL behind
// `length`; the empty text is {null, 0}. Literal texts may hold NUL bytes.
#pragma once

#include <cstdint>
#include <cstring>

struct NameSlice {
  const char* chars = nullptr;
  int32_t length = 0;

  bool operator==(const NameSlice& o) const {
    return length == o.length && (length == 0 || chars == o.chars || memcmp(chars, o.chars, size_t(length)) == 0);
  }
  // For comparisons with a literal, as in name == "constructor".
  bool equals(const char* s) const { return *this == NameSlice{s, int32_t(strlen(s))}; }
};
