// BitMap storage, cell access, bounds and the whole-mask copies.
#include "bitMap.h"

#include <cmath>
#include <cstring>

#include "imageFiles.h"
#include "maskBinding.h"
#include "misc/qy_profiler.h"

using sqbind::SqObject;

BitMap::BitMap(uint32_t fill) : x0(0), z0(0), w(0), h(0), radius(0), area(0), boundsValid(false) {
  for (uint32_t& word : bits) word = fill;
}

// Leaves bits indeterminate, so the caller must write all MASK_WORDS words before anything reads a
// cell. Bounds start invalid and are computed on first demand.
BitMap::BitMap(Unfilled) : x0(0), z0(0), w(0), h(0), radius(0), area(0), boundsValid(false) {}

// Throws instead of returning null, so the `new BitMap` callers in these files go on without a
// null check.
void* BitMap::operator new(size_t size) {
  void* p = dlmalloc(size);
  if (!p) throw sqbind::SquirrelError("BitMap: out of memory");
  return p;
}

void BitMap::operator delete(void* p) noexcept { dlfree(p); }

namespace {

// The largest squared offset of a set cell from the rectangle's centre. Every
// set cell lies in the rectangle, and offsets reduce modulo 512, so the set
// cells are visited by column without walking the rectangle.
float bounds_radius(const BitMap& m) {
  // The centre may fall on a half cell or past 511: x0 = 510 and w = 4 give 512, and reduction
  // brings cells 510, 511, 0 and 1 to offsets -2, -1, 0 and 1.
  float cx = float(m.w) * 0.5f + float(m.x0), cz = float(m.h) * 0.5f + float(m.z0);
  float du2[MASK_SIDE];
  for (int x = 0; x < MASK_SIDE; x++) {
    float du = torus_reduce(float(x) - cx);
    du2[x] = du * du;
  }
  float best = 0;
  for (int z = 0; z < MASK_SIDE; z++) {
    const uint32_t* r = m.row(z);
    // Squared offsets are never negative, so -1 marks a row without set cells.
    float rowBest = -1;
    for (int i = 0; i < MASK_ROW_WORDS; i++)
      for (uint32_t word = r[i]; word; word &= word - 1) {
        float d = du2[i * 32 + __builtin_ctz(word)];
        if (d > rowBest) rowBest = d;
      }
    if (rowBest < 0) continue;
    float dv = torus_reduce(float(z) - cz);
    if (rowBest + dv * dv > best) best = rowBest + dv * dv;
  }
  return std::sqrt(best);
}

}  // namespace

void BitMap::updateBounds() {
  if (boundsValid) return;
  ProfilerBlock block("BitMap::updateBounds", 0);
  boundsValid = true;
  // One bit per occupied column and one per occupied row, so the same cyclic search serves both
  // axes; row 37 sets bit 5 of rows[1].
  uint32_t cols[MASK_ROW_WORDS] = {}, rows[MASK_ROW_WORDS] = {};
  int n = 0;
  for (int z = 0; z < MASK_SIDE; z++) {
    const uint32_t* r = row(z);
    uint32_t any = 0;
    for (int i = 0; i < MASK_ROW_WORDS; i++) {
      cols[i] |= r[i];
      any |= r[i];
      n += popcount32(r[i]);
    }
    if (any) rows[z >> 5] |= 1u << (z & 31);
  }
  area = n;
  MaskSpan sx = cyclic_extent(cols), sz = cyclic_extent(rows);
  x0 = sx.start, w = sx.len, z0 = sz.start, h = sz.len;
  // Must follow the rectangle's assignment, because bounds_radius reads x0, z0, w and h from the
  // mask.
  radius = n ? bounds_radius(*this) : 0.0f;
}

// Returns the masked bit in place, not 0 or 1: x = 5 gives 32 and x = 31 a negative number, so
// callers may only test for nonzero.
int BitMap::get(int x, int z) { return int(bits[((z & 511) << 4) | ((x & 511) >> 5)] & (1u << (x & 31))); }

void BitMap::set(int x, int z, bool v) {
  put(x, z, v);
  boundsValid = false;
}

// The cached bounds are copied with the cells, so a valid cache stays valid in the copy.
BitMap* BitMap::makeCopy() { return new BitMap(*this); }

BitMap* BitMap::shiftedCopy(int dx, int dz) {
  ProfilerBlock block("BitMap::shiftedCopy", 0);
  // Unfilled storage is enough here, as movedBits writes all 512 rows.
  BitMap* out = new BitMap(UNFILLED);
  movedBits(dx, dz, out->bits);
  return out;
}

BitMap* BitMap::inverse() {
  BitMap* out = new BitMap(UNFILLED);
  for (int i = 0; i < MASK_WORDS; i++) out->bits[i] = ~bits[i];
  return out;
}

SqObject BitMap::bounds(SQVM* vm) {
  updateBounds();
  return script_array(vm, {x0, z0, w, h});
}

SqObject BitMap::boundingCircle(SQVM* vm) {
  updateBounds();
  return script_array(vm, {float(w) * 0.5f + float(x0), float(h) * 0.5f + float(z0), radius});
}

int BitMap::getArea() {
  updateBounds();
  return area;
}

int BitMap::findPixel(bool v) {
  // Looking for a clear cell inverts each word, so one lowest-bit search serves both cases. The
  // result is the packed index in row order: bit 3 of word 16 gives 515, which is x = 3 in row 1.
  // It is -1 when no cell matches.
  uint32_t flip = v ? 0 : ~0u;  // find a set bit of word ^ flip
  for (int i = 0; i < MASK_WORDS; i++)
    if (uint32_t word = bits[i] ^ flip) return i * 32 + __builtin_ctz(word);
  return -1;
}

void BitMap::dumpTga(const char* path) {
  auto* pixels = static_cast<uint32_t*>(dlmalloc(sizeof(uint32_t) * MASK_CELLS));
  if (!pixels) throw sqbind::SquirrelError("not enough memory in dumpTga()");
  for (int i = 0; i < MASK_CELLS; i++) pixels[i] = cellAt(i) ? 0xFFFFFFFFu : 0xFF000000u;
  save_tga(path, pixels, MASK_SIDE, MASK_SIDE, MASK_SIDE * 4);
  dlfree(pixels);
}
