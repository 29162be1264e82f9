// Entity ids and the hash every id-keyed map uses.
//
// An id is a bare 32-bit value. 0 means "no object" and 1 is never drawn either:
// the two are the empty and the deleted key of the dense hash maps keyed by ids.
#pragma once

#include <cstddef>
#include <cstdint>

struct GameObjId {
  uint32_t id = 0;

  GameObjId() = default;
  GameObjId(uint32_t v) : id(v) {}
  operator uint32_t() const { return id; }
};

// One Park-Miller step (Schrage's method, 32-bit arithmetic only) over the low 31
// bits of the key XOR 0xDEADBEEF; the map masks it with its bucket count.
inline uint32_t id_hash(uint32_t key) {
  int32_t x = int32_t((key ^ 0xDEADBEEFu) & 0x7FFFFFFFu);
  int32_t q = x / 127773, r = x % 127773;
  int32_t h = 16807 * r - 2836 * q;
  if (h < 0) h += 2147483647;
  return uint32_t(h);
}

struct IdHash {
  size_t operator()(uint32_t key) const { return id_hash(key); }
  size_t operator()(GameObjId key) const { return id_hash(key.id); }
};
