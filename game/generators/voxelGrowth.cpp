/*
 * Maintains a voxel shape as solid voxels in occupancy plus surface points in a dense array, with
 * voxelMap leading from a voxel to its point's index. Field edits change occupancy at once but
 * queue point removals in killList and collapsed voxels in collapsed, so indices stay valid during
 * an edit. Afterwards checkCollapsedPoints must run first, to close the surface around collapsed
 * voxels, and then killPoints, which compacts the array and renumbers points.
 */
#include "voxelGrowth.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "misc/qy_profiler.h"
#include "zell/runtime/zellValue.h"

// A zero or NaN length gives the zero vector instead of a division by zero.
__m128 normalize3(__m128 v) {
  float len = length3f(v);
  return len > 0.0f ? _mm_div_ps(v, _mm_set1_ps(len)) : _mm_setzero_ps();
}

// Uses the fast approximate reciprocal root, so the result is only nearly unit length. Exactly
// opposite inputs would multiply zero by infinity and give NaN, so callers must rule them out.
__m128 merge_normals(__m128 a, __m128 b) {
  __m128 s = _mm_add_ps(a, b);
  __m128 r = _mm_rsqrt_ss(_mm_set_ss(dot3f(s, s)));
  return _mm_mul_ps(s, _mm_shuffle_ps(r, r, 0));
}

VoxelGrowth::VoxelGrowth(float voxelSize) : voxelSize(voxelSize) {
  if (!(std::isfinite(voxelSize) && voxelSize > 0.0f)) {
    char text[100];
    snprintf(text, sizeof text, "voxel size %g is not a finite positive number", double(voxelSize));
    throw_zell_error(text);
  }
}

__m128 VoxelGrowth::worldPosition(const VoxelPoint& pt) const {
  __m128 v = _mm_add_ps(_mm_setr_ps(float(pt.x), float(pt.y), float(pt.z), 1.0f), pt.offset);
  return _mm_mul_ps(v, _mm_setr_ps(voxelSize, voxelSize, voxelSize, 1.0f));
}

VoxelGrowthPoint VoxelGrowth::pointRecord(const VoxelPoint& pt) const {
  VoxelGrowthPoint r;
  r.p = worldPosition(pt);
  r.n = pt.normal;
  memcpy(&r.gdist, pt.values(), 6 * sizeof(float));
  return r;
}

// Returns a separate heap copy that the caller owns; changing it does not change the shape.
VoxelGrowthPoint* VoxelGrowth::getPoint(int index) const {
  if (index < 0 || index >= points.size()) {
    char text[100];
    snprintf(text, sizeof text, "getPoint index %d out of range (%d points)", index, points.size());
    throw_zell_error(text);
  }
  auto* r = static_cast<VoxelGrowthPoint*>(dlmalloc(sizeof(VoxelGrowthPoint)));
  *r = pointRecord(points[index]);
  return r;
}

// Overwrites the voxel's map entry, so callers first make sure that no point is there; an older
// one would stay in the array unmapped.
int VoxelGrowth::addPoint(__m128 offset, __m128 normal, int x, int y, int z, const float values[6]) {
  int index = appendPoint(offset, normal, x, y, z, values);
  voxelMap[voxelKey(x, y, z)] = index;
  return index;
}

// Does lookup and insertion in one step. On -1 the voxel is already mapped to the next free index,
// so appendPoint must follow before anything else adds a point.
int VoxelGrowth::findOrClaim(int x, int y, int z) {
  auto placed = voxelMap.insert(std::make_pair(voxelKey(x, y, z), int32_t(points.size())));
  return placed.second ? -1 : placed.first->second;
}

int VoxelGrowth::appendPoint(__m128 offset, __m128 normal, int x, int y, int z, const float values[6]) {
  VoxelPoint& pt = points.push();
  pt.offset = offset;
  pt.normal = normal;
  pt.x = x;
  pt.y = y;
  pt.z = z;
  memcpy(pt.values(), values, 6 * sizeof(float));
  return points.size() - 1;
}

int VoxelGrowth::findPoint(int x, int y, int z) const {
  auto it = voxelMap.find(voxelKey(x, y, z));
  return it == voxelMap.end() ? -1 : it->second;
}

// Erases the map entry now, since the caller has just made the voxel solid and killPoints leaves
// the map alone for solid voxels.
void VoxelGrowth::unmapForKill(int x, int y, int z) {
  auto it = voxelMap.find(voxelKey(x, y, z));
  if (it == voxelMap.end()) return;
  killList.push(it->second);
  voxelMap.erase(it);
}

// Turns the point's voxel solid and records its gdist for the refill before zeroing it. The point
// itself stays in the array, because the refill still reads its offset and normal.
void VoxelGrowth::collapsePoint(int index) {
  VoxelPoint& pt = points[index];
  occupancy.set(pt.x, pt.y, pt.z, true);
  voxelMap.erase(voxelKey(pt.x, pt.y, pt.z));
  killList.push(index);
  collapsed.push(CollapsedPoint{index, pt.gdist});
  pt.gdist = 0.0f;
}

namespace {

// How many entries ahead the refill and removal loops start loading what an
// entry will touch: a point's record first, then what its fields point at.
constexpr int AHEAD = 8;

// For each neighbour: the step to it, the shared face's centre in the neighbour's coordinates, the
// same centre in the voxel's own, and the outward direction. Towards -x the face is at x = 1 for
// the neighbour and x = 0 here.
const struct {
  int dx, dy, dz;
  float offset[3], face[3], dir[3];
} FACES[6] = {
    {-1, 0, 0, {1, 0.5f, 0.5f}, {0, 0.5f, 0.5f}, {-1, 0, 0}}, {1, 0, 0, {0, 0.5f, 0.5f}, {1, 0.5f, 0.5f}, {1, 0, 0}},
    {0, -1, 0, {0.5f, 1, 0.5f}, {0.5f, 0, 0.5f}, {0, -1, 0}}, {0, 1, 0, {0.5f, 0, 0.5f}, {0.5f, 1, 0.5f}, {0, 1, 0}},
    {0, 0, -1, {0.5f, 0.5f, 1}, {0.5f, 0.5f, 0}, {0, 0, -1}}, {0, 0, 1, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 1}, {0, 0, 1}},
};

// The indices, each below `bound`, in descending order without repeats: one
// bit per index, read back from the top.
void sort_descending_unique(DynArray<int>& list, int bound) {
  DynArray<uint64_t> seen;
  seen.resize((bound + 63) / 64);
  // With bound 100, {3, 70, 3} sets bit 3 of word 0 and bit 6 of word 1, and reads back as {70,
  // 3}. Repeats fall together, so the list can be rewritten in place.
  for (int i : list) seen[i >> 6] |= uint64_t(1) << (i & 63);
  int n = 0;
  for (int w = seen.size() - 1; w >= 0; w--)
    for (uint64_t bits = seen[w]; bits;) {
      int b = 63 - __builtin_clzll(bits);
      list[n++] = w * 64 + b;
      bits &= ~(uint64_t(1) << b);
    }
  list.resize(n);
}

}  // namespace

// Affects speed only. Records are fetched 24 entries ahead, their neighbours' occupancy 16 ahead
// and map slots 8 ahead, so each stage reads what an earlier one loaded.
void VoxelGrowth::prefetchRefill(int c) const {
  int n = collapsed.size();
  if (c + 3 * AHEAD < n) __builtin_prefetch(&points[collapsed[c + 3 * AHEAD].index]);
  if (c + 2 * AHEAD < n) {
    const VoxelPoint& p = points[collapsed[c + 2 * AHEAD].index];
    for (const auto& f : FACES) occupancy.prefetch(p.x + f.dx, p.y + f.dy, p.z + f.dz);
  }
  if (c + AHEAD < n) {
    const VoxelPoint& p = points[collapsed[c + AHEAD].index];
    for (const auto& f : FACES) {
      int x = p.x + f.dx, y = p.y + f.dy, z = p.z + f.dz;
      if (!occupancy.test(x, y, z)) voxelMap.prefetch(voxelKey(x, y, z));
    }
  }
}

// Gives every empty, unmapped neighbour of a collapsed voxel a point on the shared face; otherwise
// the new solid would border empty space without a surface. Collapsed voxels are all solid by now,
// so none is refilled by its neighbour.
void VoxelGrowth::checkCollapsedPoints() {
  ProfilerBlock block("VoxelGrowth::checkCollapsedPoints", 0);
  for (int c = 0; c < collapsed.size(); c++) {
    prefetchRefill(c);
    CollapsedPoint cp = collapsed[c];
    VoxelPoint p = points[cp.index];  // a copy: addPoint may move the array
    for (const auto& f : FACES) {
      int x = p.x + f.dx, y = p.y + f.dy, z = p.z + f.dz;
      if (occupancy.test(x, y, z) || findOrClaim(x, y, z) >= 0) continue;
      __m128 face = _mm_setr_ps(f.face[0], f.face[1], f.face[2], 0.0f);
      float values[6];
      memcpy(values, p.values(), sizeof values);
      // Starts from the saved gdist, as the point's own is zeroed. With gdist 4 and the point at
      // the voxel's middle, each face is 0.5 away and gets 3.5.
      values[0] = cp.gdist - length3f(_mm_sub_ps(face, p.offset));
      appendPoint(_mm_setr_ps(f.offset[0], f.offset[1], f.offset[2], 0.0f),
                  normalize3(_mm_add_ps(p.normal, _mm_setr_ps(f.dir[0], f.dir[1], f.dir[2], 0.0f))), x, y, z, values);
    }
  }
  collapsed.eraseAll();
}

void VoxelGrowth::prefetchKill(int j) const {
  int n = killList.size();
  if (j + 2 * AHEAD < n) __builtin_prefetch(&points[killList[j + 2 * AHEAD]]);
  if (j + AHEAD < n) {
    const VoxelPoint& p = points[killList[j + AHEAD]];
    occupancy.prefetch(p.x, p.y, p.z);
  }
  // The point moved into a freed slot comes from the end, roughly this far on.
  int last = points.size() - 1 - AHEAD;
  if (last >= 0) voxelMap.prefetch(voxelKey(points[last].x, points[last].y, points[last].z));
}

// Fills each hole with the last point. Going from the highest index down, the last point is always
// a survivor: with 5 points and {4, 1} queued, 4 is dropped, then 3 moves into 1. In ascending
// order, 4 would move into 1 and escape removal.
void VoxelGrowth::killPoints() {
  ProfilerBlock block("VoxelGrowth::killPoints", 0);
  if (killList.empty()) return;
  sort_descending_unique(killList, points.size());
  for (int j = 0; j < killList.size(); j++) {
    prefetchKill(j);
    int i = killList[j];
    // A point in a solid voxel left the map when it was queued.
    const VoxelPoint& gone = points[i];
    // Must read the slot before it is overwritten below.
    if (!occupancy.test(gone.x, gone.y, gone.z)) voxelMap.erase(voxelKey(gone.x, gone.y, gone.z));
    int last = points.size() - 1;
    if (i != last) {
      points[i] = points[last];
      // The moved point's map entry still names its old slot, so it is redirected here.
      voxelMap[voxelKey(points[i].x, points[i].y, points[i].z)] = i;
    }
    points.resize(last);
  }
  killList.eraseAll();
}
