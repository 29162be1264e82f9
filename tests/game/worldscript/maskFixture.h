// Helpers of the mask tests: masks made from a seed, per-cell references of the
// mask operations, and counting the draws an operation takes from the shared
// generator.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "bitMap.h"
#include "intMap.h"

using MaskPtr = std::unique_ptr<BitMap>;

inline MaskPtr empty_mask() { return MaskPtr(new BitMap(0u)); }
inline MaskPtr full_mask() { return MaskPtr(new BitMap(~0u)); }

// Cells set with probability `percent` / 100, from a private generator.
inline MaskPtr noise_mask(uint64_t seed, int percent) {
  MaskPtr m = empty_mask();
  for (int i = 0; i < MASK_CELLS; i++) m->put(cell_x(i), cell_z(i), int(RndGen::next32(seed) % 100) < percent);
  return m;
}

// A union of a few random discs, some crossing the map edge.
inline MaskPtr blob_mask(uint64_t seed, int discs, int maxRadius) {
  MaskPtr m = empty_mask();
  for (int i = 0; i < discs; i++) {
    float cx = float(RndGen::next32(seed) % 512), cz = float(RndGen::next32(seed) % 512);
    float r = float(RndGen::next32(seed) % uint32_t(maxRadius) + 2);
    MaskPtr disc(BitMap::makeCircle(cx, cz, r));
    m->bitwiseInplace(disc.get(), 14, 0, 0);
  }
  return m;
}

// Steps of the shared generator taken by f.
template <class F>
int draws_taken(F&& f) {
  uint64_t before = game_rnd_seed.load();
  f();
  uint64_t after = game_rnd_seed.load();
  int n = 0;
  for (uint64_t s = before; s != after && n < 100000000; n++) s = RndGen::step(s);
  return n;
}

inline bool ref_cell(const BitMap& m, int x, int z) { return m.cell(x, z); }

// The disc test of one cell, the way the operation is defined.
inline bool ref_morph_cell(const BitMap& m, int x, int z, int r, bool grow) {
  for (int oz = -r; oz <= r; oz++)
    for (int ox = -r; ox <= r; ox++) {
      if (ox * ox + oz * oz > r * r) continue;
      bool v = m.cell(x + ox, z + oz);
      if (grow && v) return true;
      if (!grow && !v) return false;
    }
  return !grow;
}

inline bool same_cells(const BitMap& a, const BitMap& b) { return memcmp(a.bits, b.bits, sizeof(a.bits)) == 0; }
