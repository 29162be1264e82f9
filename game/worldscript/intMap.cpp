/*
 * Stores an integer per terrain cell and answers questions about the non-zero ones. Writes through
 * the setters just drop the cached bounds; the rectangle is recomputed when bounds or testOverlap
 * next needs it. Code that writes through at must clear boundsValid itself.
 */
#include "intMap.h"

#include "maskBinding.h"
#include "misc/qy_profiler.h"

using sqbind::SqObject;

IntMap::IntMap(uint32_t fill) : x0(0), z0(0), w(0), h(0), boundsValid(false) {
  for (uint32_t& v : values) v = fill;
}

void* IntMap::operator new(size_t size) {
  void* p = dlmalloc(size);
  if (!p) throw sqbind::SquirrelError("IntMap: out of memory");
  return p;
}

void IntMap::operator delete(void* p) noexcept { dlfree(p); }

void IntMap::updateBounds() {
  // Repeated queries without a write in between skip the full scan of the map.
  if (boundsValid) return;
  uint32_t cols[MASK_ROW_WORDS] = {}, rows[MASK_ROW_WORDS] = {};
  for (int z = 0; z < MASK_SIDE; z++) {
    const uint32_t* r = values + (z << 9);
    uint32_t any = 0;
    for (int x = 0; x < MASK_SIDE; x++)
      if (r[x]) cols[x >> 5] |= 1u << (x & 31), any = 1;
    if (any) rows[z >> 5] |= 1u << (z & 31);
  }
  MaskSpan sx = cyclic_extent(cols), sz = cyclic_extent(rows);
  x0 = sx.start, w = sx.len, z0 = sz.start, h = sz.len;
  boundsValid = true;
}

int IntMap::get(int x, int z) { return int(at(x, z)); }

void IntMap::set(int x, int z, int v) {
  at(x, z) = uint32_t(v);
  boundsValid = false;
}

int IntMap::getIndex(int i) { return int(values[i & (MASK_CELLS - 1)]); }

void IntMap::setIndex(int i, int v) {
  // Masking wraps the index instead of rejecting it: -1 reaches the last cell and 262144 the
  // first.
  values[i & (MASK_CELLS - 1)] = uint32_t(v);
  boundsValid = false;
}

SqObject IntMap::bounds(SQVM* vm) {
  updateBounds();
  return script_array(vm, {x0, z0, w, h});
}

// Counts the cells that are non-zero in both maps once other is moved by (dx, dz). Intersecting
// the two bounds first limits the scan to at most four rectangles.
int IntMap::testOverlap(IntMap* other, int dx, int dz) {
  if (!other) return 0;
  updateBounds();
  other->updateBounds();
  dx &= 511, dz &= 511;
  MaskSpan xs[2], zs[2];
  int nx = intersect_spans({x0, w}, {other->x0 + dx, other->w}, xs);
  int nz = intersect_spans({z0, h}, {other->z0 + dz, other->h}, zs);
  int n = 0;
  for (int j = 0; j < nz; j++)
    for (int k = 0; k < zs[j].len; k++) {
      int z = zs[j].start + k;
      for (int i = 0; i < nx; i++)
        for (int c = 0; c < xs[i].len; c++) {
          int x = xs[i].start + c;
          // Subtracting the offset finds the cell of other that lands on (x, z); negative results
          // and span positions beyond 511 are wrapped by at.
          n += at(x, z) && other->at(x - dx, z - dz);
        }
    }
  return n;
}

int make_map_index(int x, int z) { return pack_cell(x, z); }
int map_index_x(int i) { return i & 511; }
int map_index_z(int i) { return (i >> 9) & 511; }
