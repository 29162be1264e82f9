// Regions of a mask: the span flood fill, connectivity, random cells, random
// growth inside a mask and along its border, and discs.
#include <cmath>
#include <cstring>
#include <memory>

#include "bitMap.h"
#include "misc/qy_profiler.h"
#include "misc/qy_rounding.h"
#include "scriptAlloc.h"

namespace {

// Cells [x, x + len) of row z (cyclic).
struct Span {
  int x, z, len;
};

// The run of cells equal to v through (x, z): left first, then right, at most
// 512 cells; a whole row is stored as starting at the seed.
Span span_through(const BitMap& m, int x, int z, bool v) {
  int left = 0, right = 0;
  while (left < MASK_SIDE - 1 && m.cell(x - left - 1, z) == v) left++;
  while (left + right < MASK_SIDE - 1 && m.cell(x + right + 1, z) == v) right++;
  if (left + right == MASK_SIDE - 1) return {x, z, MASK_SIDE};
  return {(x - left) & 511, z, left + right + 1};
}

// Pushes the spans of row z equal to v under the columns of s not yet filled.
void push_neighbour_spans(const BitMap& m, const BitMap& filled, const Span& s, int z, bool v, DynArray<Span>& stack) {
  for (int i = 0; i < s.len; i++) {
    int x = (s.x + i) & 511;
    if (filled.cell(x, z) || m.cell(x, z) != v) continue;
    Span n = span_through(m, x, z, v);
    stack.push(n);
    if (n.len == MASK_SIDE) return;
    i += (n.x + n.len - x - 1) & 511;  // continue after the new span
  }
}

BitMap* flood_fill(const BitMap& m, int x, int z) {
  bool v = m.cell(x, z);
  std::unique_ptr<BitMap> out(new BitMap(0u));
  DynArray<Span> stack;
  stack.push(span_through(m, x, z, v));
  while (!stack.empty()) {
    Span s = stack.back();
    stack.num--;
    if (out->cell(s.x, s.z)) continue;  // pushed twice; its cells are filled
    for (int i = 0; i < s.len; i++) out->put(s.x + i, s.z, true);
    push_neighbour_spans(m, *out, s, s.z - 1, v, stack);
    push_neighbour_spans(m, *out, s, s.z + 1, v, stack);
  }
  return out.release();
}

}  // namespace

BitMap* BitMap::floodFillMask(int x, int z) {
  ProfilerBlock block("BitMap::floodFillMask", 0);
  return flood_fill(*this, x & 511, z & 511);
}

bool BitMap::isContinuous() {
  int first = findPixel(true);
  if (first < 0) return true;
  std::unique_ptr<BitMap> filled(flood_fill(*this, cell_x(first), cell_z(first)));
  return memcmp(filled->bits, bits, sizeof(bits)) == 0;
}

int BitMap::randomPixel() {
  ProfilerBlock block("BitMap::randomPixel", 0);
  updateBounds();
  if (!area) return -1;
  int k = draw_index(area);
  for (int i = 0; i < MASK_WORDS; i++) {
    int n = popcount32(bits[i]);
    if (k >= n) {
      k -= n;
      continue;
    }
    uint32_t word = bits[i];
    for (; k > 0; k--) word &= word - 1;
    return i * 32 + __builtin_ctz(word);
  }
  return -1;
}

BitMap* BitMap::randomFill(int x, int z, int count) {
  ProfilerBlock block("BitMap::randomFill", 0);
  std::unique_ptr<BitMap> out(new BitMap(0u));
  if (count <= 0 || !cell(x, z)) return out.release();
  // Membership of the frontier, in place of searching it.
  std::unique_ptr<BitMap> queued(new BitMap(0u));
  DynArray<int> frontier;
  reserve_or_throw(frontier, count < MASK_CELLS ? count : MASK_CELLS, "not enough memory in randomFill()");
  frontier.push(pack_cell(x, z));
  queued->put(x, z, true);
  for (int filled = 0; !frontier.empty() && filled < count; filled++) {
    int at = draw_index(frontier.num);
    int p = frontier[at];
    frontier.eraseFast(at, 1);
    int px = cell_x(p), pz = cell_z(p);
    queued->put(px, pz, false);
    out->put(px, pz, true);
    const int next[4][2] = {{px, pz - 1}, {px - 1, pz}, {px + 1, pz}, {px, pz + 1}};
    for (const auto& n : next) {
      if (!cell(n[0], n[1]) || out->cell(n[0], n[1]) || queued->cell(n[0], n[1])) continue;
      frontier.push(pack_cell(n[0], n[1]));
      queued->put(n[0], n[1], true);
    }
  }
  return out.release();
}

namespace {

// Set cells with a clear edge neighbour, in row order.
void collect_border(const BitMap& m, DynArray<int>& border) {
  for (int z = 0; z < MASK_SIDE; z++) {
    const uint32_t *r = m.row(z), *up = m.row(z - 1), *down = m.row(z + 1);
    for (int i = 0; i < MASK_ROW_WORDS; i++) {
      uint32_t left = (r[i] << 1) | (r[(i - 1) & 15] >> 31);  // cell x - 1 at bit x
      uint32_t right = (r[i] >> 1) | (r[(i + 1) & 15] << 31);
      for (uint32_t edge = r[i] & ~(left & right & up[i] & down[i]); edge; edge &= edge - 1)
        border.push((z << 9) | (i * 32 + __builtin_ctz(edge)));
    }
  }
}

// The cell and its four edge neighbours; the diagonals too when `block`.
void stamp(BitMap& m, int x, int z, bool block) {
  for (int dz = -1; dz <= 1; dz++)
    for (int dx = -1; dx <= 1; dx++)
      if (block || dx == 0 || dz == 0) m.put(x + dx, z + dz, true);
}

}  // namespace

bool BitMap::randomExpand(int count, int tries, float dist) {
  ProfilerBlock block("BitMap::randomExpand", 0);
  DynArray<int> border;
  reserve_or_throw(border, 65536, "not enough memory in randomExpand()");
  collect_border(*this, border);
  if (border.empty()) return false;
  for (int k = 0; k < count; k++) {
    int p = border[draw_index(border.num)];
    if (tries < 1) continue;
    int bestDx = 0, bestDz = 0, best = 0x7fffffff;
    for (int t = 0; t < tries; t++) {
      int q = border[draw_index(border.num)];
      int dx = torus_delta(cell_x(q) - cell_x(p)), dz = torus_delta(cell_z(q) - cell_z(p));
      if (dx * dx + dz * dz < best) best = dx * dx + dz * dz, bestDx = dx, bestDz = dz;
    }
    if (best == 0) continue;
    float d = std::sqrt(float(best));
    // Unsigned sums: a rounding of a huge or NaN offset wraps like any coordinate.
    int cx = int(uint32_t(cell_x(p)) + uint32_t(int_round(float(bestDx) * dist / d)));
    int cz = int(uint32_t(cell_z(p)) + uint32_t(int_round(float(bestDz) * dist / d)));
    bool full = (mask_draw() >> 10) & 1;
    stamp(*this, cx & 511, cz & 511, full);
    boundsValid = false;
  }
  return true;
}

BitMap* BitMap::makeCircle(float cx, float cz, float r) {
  std::unique_ptr<BitMap> out(new BitMap(0u));
  int64_t zBegin = int_floor(cz - r), zEnd = int_ceil(cz + r);
  int64_t xBegin = int_floor(cx - r), xEnd = int_ceil(cx + r);
  // Offsets reduce modulo 512, so a range wider than the map repeats its cells.
  if (zEnd - zBegin >= MASK_SIDE) zEnd = zBegin + MASK_SIDE - 1;
  if (xEnd - xBegin >= MASK_SIDE) xEnd = xBegin + MASK_SIDE - 1;
  for (int64_t z = zBegin; z <= zEnd; z++) {
    float dv = torus_reduce(float(z) - cz);
    for (int64_t x = xBegin; x <= xEnd; x++) {
      float du = torus_reduce(float(x) - cx);
      if (du * du + dv * dv <= r * r) out->put(int(x & 511), int(z & 511), true);
    }
  }
  return out.release();
}
