// Little-endian pieces of a building-scheme file, for fixtures built from the
// file format.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

using SchemeBytes = std::vector<unsigned char>;

inline void put32(SchemeBytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
inline void put_float(SchemeBytes& b, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  put32(b, v);
}
inline void put_names(SchemeBytes& b, std::initializer_list<const char*> names) {
  put32(b, uint32_t(names.size()));
  for (const char* n : names) {
    b.push_back(uint8_t(strlen(n)));
    b.insert(b.end(), n, n + strlen(n));
  }
}
