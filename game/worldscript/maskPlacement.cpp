// Scattering points over the set cells of a mask.
//
// placePoints spreads n points apart: below 50 points by repeatedly moving one
// end of the closest pair (found through a hash grid sized to one point's
// nearest-neighbour distance), from 50 by farthest-point sampling over one
// squared-distance map of the torus. placeCircles packs circles of given radii
// into the mask, using each cell's distance to the nearest clear cell, computed
// on first use. Both draw from the shared generator in a fixed order and report
// the chosen cells to a script function in point order.
#include <sparsehash/dense_hash_map>

#include <cfloat>
#include <cmath>
#include <utility>

#include "bitMap.h"
#include "ecs/qy_entityId.h"
#include "misc/qy_profiler.h"
#include "scriptAlloc.h"

using sqbind::SqObject;

namespace {

enum : int { FEW_POINTS_LIMIT = 50 };

void report_points(SQVM* vm, const SqObject& fn, const DynArray<int>& points) {
  ProfilerBlock block("callback", 0);
  sqbind::SqFunc<void> call(vm, fn);
  for (int p : points) call(cell_x(p), cell_z(p));
}

// The closest pair of points through a hash grid of cells 2^g wide.
struct ClosestPair {
  google::dense_hash_map<int, int, IdHash> heads;  // grid key -> last point inserted with it
  DynArray<int> next;                              // the point inserted before, same key; -1 ends

  int a = 0, b = 0, dist2 = 0;

  explicit ClosestPair(int n) {
    heads.set_empty_key(-1);
    resize_or_throw(next, n, "not enough memory in placePoints()");
  }

  // Draws the point whose nearest neighbour sizes the grid.
  void find(const DynArray<int>& pts) {
    int n = pts.num, v = draw_index(n), s = 0x7fffffff;
    for (int k = 0; k < n; k++)
      if (k != v && torus_dist2(pts[v], pts[k]) < s) s = torus_dist2(pts[v], pts[k]);
    int g = 0;
    if (s >= 2)
      for (g = 1; g < 9 && (1 << (2 * g)) < s; g++) {
      }
    int low = (1 << g) - 1, keyMask = ~(low | (low << 9)), step = 1 << g;
    heads.clear_no_resize();
    for (int k = 0; k < n; k++) {
      auto it = heads.find(pts[k] & keyMask);
      next[k] = it == heads.end() ? -1 : it->second;
      heads[pts[k] & keyMask] = k;
    }
    dist2 = 0x7fffffff;
    for (int k = 0; k < n; k++)
      for (int oz = -1; oz <= 1; oz++)
        for (int ox = -1; ox <= 1; ox++) {
          auto it = heads.find(pack_cell(cell_x(pts[k]) + ox * step, cell_z(pts[k]) + oz * step) & keyMask);
          for (int h = it == heads.end() ? -1 : it->second; h >= 0; h = next[h])
            if (h != k && torus_dist2(pts[k], pts[h]) < dist2) dist2 = torus_dist2(pts[k], pts[h]), a = k, b = h;
        }
  }
};

bool near_other_point(const DynArray<int>& pts, int moving, int cell, int limit) {
  for (int i = 0; i < pts.num; i++)
    if (i != moving && torus_dist2(pts[i], cell) < limit) return true;
  return false;
}

}  // namespace

void BitMap::collectPlaces(DynArray<int>& places, const char* failure) const {
  int n = 0;
  for (uint32_t word : bits) n += popcount32(word);
  reserve_or_throw(places, n, failure);
  for (int i = 0; i < MASK_WORDS; i++)
    for (uint32_t word = bits[i]; word; word &= word - 1) places.push(i * 32 + __builtin_ctz(word));
}

void BitMap::placePointsFew(const DynArray<int>& places, int n, DynArray<int>& pts) {
  ProfilerBlock block("BitMap::placePointsFew", 0);
  {
    ProfilerBlock fill("fill places", 0);
    for (int i = 0; i < n; i++) pts.push(places[draw_index(places.num)]);
  }
  if (n < 2) return;
  ClosestPair pair(n);
  for (int budget = 10 * n; budget >= 1;) {
    {
      ProfilerBlock find("find pair", 0);
      pair.find(pts);
    }
    ProfilerBlock move("new place", 0);
    while (budget >= 1) {
      uint32_t r = mask_draw();
      if ((r >> 20) & 1) std::swap(pair.a, pair.b);
      int c = places[int(r % uint32_t(places.num))];
      budget--;
      if (!near_other_point(pts, pair.a, c, pair.dist2)) {
        pts[pair.a] = c;
        break;
      }
    }
  }
}

void BitMap::placePointsMany(const DynArray<int>& places, int n, DynArray<int>& pts) {
  ProfilerBlock block("BitMap::placePointsMany", 0);
  int first;
  {
    ProfilerBlock fill("fill places", 0);
    first = places[draw_index(places.num)];
  }
  DynArray<int> nearest;  // squared distance of every cell to the nearest point so far
  resize_or_throw(nearest, MASK_CELLS, "not enough memory in placePoints()");
  {
    ProfilerBlock map("first map", 0);
    for (int c = 0; c < MASK_CELLS; c++) nearest[c] = torus_dist2(c, first);
  }
  pts.push(first);
  DynArray<int> stack;
  stack.reserve(1000);
  while (pts.num < n) {
    int best = places[0];
    {
      ProfilerBlock find("find furthest", 0);
      int bestDist = nearest[best];
      for (int p : places) {
        int d = nearest[p];
        if (d > bestDist) bestDist = d, best = p;
      }
    }
    pts.push(best);
    if (pts.num == n) break;
    ProfilerBlock map("map point", 0);
    nearest[best] = 0;
    stack.push(best);
    while (!stack.empty()) {
      int c = stack.back();
      stack.num--;
      int x = cell_x(c), z = cell_z(c);
      for (int nb : {pack_cell(x - 1, z), pack_cell(x + 1, z), pack_cell(x, z - 1), pack_cell(x, z + 1)}) {
        int d = torus_dist2(nb, best);
        if (d < nearest[nb]) {
          nearest[nb] = d;
          stack.push(nb);
        }
      }
    }
  }
}

void BitMap::placePoints(int n, const SqObject& fn, SQVM* vm) {
  if (n < 1) return;
  updateBounds();
  DynArray<int> places;
  collectPlaces(places, "not enough memory in placePoints()");
  if (places.empty()) return;
  DynArray<int> pts;
  reserve_or_throw(pts, n, "not enough memory in placePoints()");
  if (n < FEW_POINTS_LIMIT) placePointsFew(places, n, pts);
  else placePointsMany(places, n, pts);
  report_points(vm, fn, pts);
}

namespace {

// Circles packed into a mask: positions, radii and the lazily computed distance
// of each cell to the nearest clear cell.
struct CirclePacking {
  const BitMap& mask;
  const DynArray<int>& places;
  const DynArray<float>& radii;
  DynArray<int>& pos;
  DynArray<float> clear;  // -1 until computed

  float clearDistance(int cell);
  // The first circle with the smallest margin (clear distance minus radius).
  float smallestMargin(int& which);
  // The first pair with the smallest gap between their circles.
  float smallestGap(int& a, int& b);
  float gap(int i, int cell, int t) {
    return std::sqrt(float(torus_dist2(pos[i], cell))) - radii[i] - radii[t];
  }
  // One attempt to move circle A or B; true when it moved.
  bool attempt(int a, int b, float o);
  void run(int64_t budget);
};

// |offset| to the nearest clear cell of the row from column x, -1 when the row is full.
int nearest_clear_in_row(const uint32_t* row, int x) {
  uint32_t from[MASK_ROW_WORDS];
  shift_row(row, (MASK_SIDE - x) & 511, from);  // cell x moves to column 0
  int lo = -1, hi = -1;
  for (int i = 0; i < MASK_ROW_WORDS && lo < 0; i++)
    if (~from[i]) lo = i * 32 + __builtin_ctz(~from[i]);
  if (lo < 0) return -1;
  for (int i = MASK_ROW_WORDS - 1; hi < 0; i--)
    if (~from[i]) hi = i * 32 + 31 - __builtin_clz(~from[i]);
  int forward = lo < 256 ? lo : MASK_SIDE - lo, backward = hi < 256 ? hi : MASK_SIDE - hi;
  return forward < backward ? forward : backward;
}

float CirclePacking::clearDistance(int cell) {
  if (clear[cell] >= 0) return clear[cell];
  int best = 0x7fffffff, x = cell_x(cell), z = cell_z(cell);
  // Rows outward from the cell's own: the first row too far away ends the search.
  for (int dz = 0; dz <= 256 && dz * dz < best; dz++)
    for (int side : {dz, -dz}) {
      if (dz == 0 && side < 0) continue;
      if (dz == 256 && side < 0) continue;
      int k = nearest_clear_in_row(mask.row(z + side), x);
      if (k >= 0 && k * k + dz * dz < best) best = k * k + dz * dz;
    }
  return clear[cell] = std::sqrt(float(best));
}

float CirclePacking::smallestMargin(int& which) {
  which = 0;
  float o = clearDistance(pos[0]) - radii[0];
  for (int i = 1; i < pos.num; i++) {
    float m = clearDistance(pos[i]) - radii[i];
    if (m < o) o = m, which = i;
  }
  return o;
}

float CirclePacking::smallestGap(int& a, int& b) {
  float o = FLT_MAX;
  a = b = 0;
  for (int i = 0; i < pos.num; i++)
    for (int j = i + 1; j < pos.num; j++) {
      float g = std::sqrt(float(torus_dist2(pos[i], pos[j]))) - radii[i] - radii[j];
      if (g < o) o = g, a = i, b = j;
    }
  return o;
}

bool CirclePacking::attempt(int a, int b, float o) {
  uint32_t r = mask_draw();
  int t = (r >> 20) & 1 ? b : a;
  int v = places[int(r % uint32_t(places.num))];
  float margin = clearDistance(v) - radii[t];
  if (a == b ? !(margin >= o) : !(margin >= 0)) return false;
  for (int i = 0; i < pos.num; i++)
    if (i != t && gap(i, v, t) < o) return false;
  pos[t] = v;
  return true;
}

void CirclePacking::run(int64_t budget) {
  while (budget > 0) {
    int a, b;
    float o = smallestMargin(a);
    if (o < 0) b = a;
    else o = smallestGap(a, b);
    while (budget > 0) {
      budget--;
      if (attempt(a, b, o)) break;
    }
  }
}

}  // namespace

void BitMap::placeCircleCells(const DynArray<int>& places, const DynArray<float>& radii, DynArray<int>& pos) {
  CirclePacking packing{*this, places, radii, pos, {}};
  resize_or_throw(packing.clear, MASK_CELLS, "not enough memory in placeCircles()");
  for (float& d : packing.clear) d = -1;
  for (int i = 0; i < radii.num; i++) pos.push(places[int(mask_draw() % uint32_t(places.num))]);
  packing.run(40 * int64_t(radii.num) + 100);
}

void BitMap::placeCircles(const SqObject& radiiValue, const SqObject& fn, SQVM* vm) {
  ProfilerBlock block("BitMap::placeCircles", 0);
  if (!sq_isarray(radiiValue.obj)) sqbind::throw_type_error();
  int n = radiiValue.size(vm);
  if (n <= 0) return;
  DynArray<float> radii;
  reserve_or_throw(radii, n, "not enough memory in placeCircles()");
  for (int i = 0; i < n; i++) radii.push(sqbind::getSlot<float>(vm, radiiValue, i));
  DynArray<int> places;
  collectPlaces(places, "not enough memory in placeCircles()");
  if (places.empty()) return;
  DynArray<int> pos;
  reserve_or_throw(pos, n, "not enough memory in placeCircles()");
  placeCircleCells(places, radii, pos);
  report_points(vm, fn, pos);
}
