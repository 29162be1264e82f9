/*
 * Turns a bit mask into a signed distance field whose steps are randomly lengthened or shortened.
 * Both entry points give the cells along the mask's border small random distances, spread them as
 * unsigned values and leave the sign to the last step. One recomputes the whole map from buffer to
 * buffer; the other walks wavefronts over a single buffer. Cell order and the neighbour tables
 * decide which draw lands where, so changing either changes the result for the same generator
 * state.
 */
#include "skeletonMap.h"

#include <bit>
#include <memory>
#include <cfloat>

#include "cont/qy_dynArray.h"
#include "misc/qy_profiler.h"

namespace {

// The relaxation order; the last four are diagonals.
constexpr int kStepDx[8] = {0, -1, 1, 0, -1, 1, -1, 1};
constexpr int kStepDz[8] = {-1, 0, 0, 1, -1, -1, 1, 1};
// The order in which the wavefront takes in new cells.
constexpr int kGrowDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kGrowDz[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// Random mantissa bits under the exponent of 1.0 give [1, 2), hence [0, 1) after the subtraction.
float unit_draw() { return std::bit_cast<float>(0x3F800000u | (mask_draw() & 0x7FFFFFu)) - 1.0f; }
// In [-1, 1).
float step_draw() { return std::bit_cast<float>(0x40000000u | (mask_draw() & 0x7FFFFFu)) - 3.0f; }

// The distance by way of neighbour k, which has distance u. At noise 0.25 a straight step costs
// 0.75 to 1.25, a diagonal 1.4142 times as much; above noise 1 a step can turn negative. A draw is
// taken even when u is FLT_MAX, where an ordinary step is lost in rounding and the cell stays
// unreached.
float candidate(float u, int k, float noise) {
  return k < 4 ? u + 1.0f + step_draw() * noise : u + (1.0f + step_draw() * noise) * 1.4142135f;
}

// Unsigned start distances: a random fraction of the edge weight on edge
// cells, the largest float elsewhere. False when the mask has no edge.
bool start_distances(const BitMap& map, HmapMask& out) {
  bool anyEdge = false;
  for (int z = 0; z < MASK_SIDE; z++)
    for (int x = 0; x < MASK_SIDE; x++) {
      bool v = map.cell(x, z), edgesSame = true, diagsSame = true;
      for (int k = 0; k < 8; k++) (k < 4 ? edgesSame : diagsSame) &= map.cell(x + kStepDx[k], z + kStepDz[k]) == v;
      // Half a straight step if a straight neighbour differs, else half a diagonal one.
      float weight = !edgesSame ? 0.5f : !diagsSame ? 0.70710677f : 0.0f;
      out.values[(z << 9) | x] = weight > 0.0f ? unit_draw() * weight : FLT_MAX;
      anyEdge |= weight > 0.0f;
    }
  return anyEdge;
}

// A full mask is 1 everywhere, an empty one -1; the rest gets its sign.
void finish(const BitMap& map, HmapMask& out, bool anyEdge) {
  if (!anyEdge) {
    float v = map.cell(0, 0) ? 1.0f : -1.0f;
    for (float& f : out.values) f = v;
    return;
  }
  for (int i = 0; i < MASK_CELLS; i++)
    if (!map.cellAt(i)) out.values[i] = -out.values[i];
}

}  // namespace

HmapMask* make_skeleton_map(BitMap* map, float noise) {
  if (!map) throw sqbind::SquirrelError("invalid params to make_skeleton_map()");
  ProfilerBlock block("makeSkeletonMap", 0);
  std::unique_ptr<HmapMask> result(new HmapMask(0.0f)), other(new HmapMask(0.0f));
  bool anyEdge = start_distances(*map, *result);
  HmapMask *src = result.get(), *dst = other.get();
  for (bool changed = anyEdge; changed; std::swap(src, dst)) {
    changed = false;
    for (int z = 0; z < MASK_SIDE; z++)
      for (int x = 0; x < MASK_SIDE; x++) {
        float own = src->values[(z << 9) | x], best = own;
        for (int k = 0; k < 8; k++) best = std::min(best, candidate(src->at(x + kStepDx[k], z + kStepDz[k]), k, noise));
        dst->values[(z << 9) | x] = best;
        // Only a first-time value asks for another pass; a mere improvement does not.
        changed |= own == FLT_MAX && best != FLT_MAX;
      }
  }
  // The swap follows each pass, so src holds the newest values, in the second buffer after an odd
  // number of passes.
  if (src != result.get()) result->copyFrom(src);
  finish(*map, *result, anyEdge);
  return result.release();
}

HmapMask* fast_skeleton_map(BitMap* map, float noise) {
  if (!map) throw sqbind::SquirrelError("invalid params to fast_skeleton_map()");
  ProfilerBlock block("fastSkeletonMap", 0);
  std::unique_ptr<HmapMask> result(new HmapMask(0.0f));
  bool anyEdge = start_distances(*map, *result);
  std::unique_ptr<BitMap> visited(new BitMap(0u));
  DynArray<int> front;
  front.reserve(1200);
  for (int i = 0; i < MASK_CELLS; i++)
    if (result->values[i] != FLT_MAX) visited->put(cell_x(i), cell_z(i), true), front.push(i);
  ProfilerBlock inner("propagate", 0);
  float* v = result->values;
  while (front.num > 0) {
    int n = front.num;
    // The whole wave relaxes before any neighbour joins the front, so each new cell already has a
    // finite distance. Visited cells may still be lowered, but they never spread again.
    for (int i = 0; i < n; i++) {
      int x = cell_x(front[i]), z = cell_z(front[i]);
      float u = v[front[i]];
      for (int k = 0; k < 8; k++) {
        float c = candidate(u, k, noise);
        float& nb = v[pack_cell(x + kStepDx[k], z + kStepDz[k])];
        if (c < nb) nb = c;
      }
    }
    for (int i = n - 1; i >= 0; i--) {
      int x = cell_x(front[i]), z = cell_z(front[i]);
      for (int k = 0; k < 8; k++) {
        int nx = x + kGrowDx[k], nz = z + kGrowDz[k];
        if (visited->cell(nx, nz)) continue;
        visited->put(nx, nz, true);
        front.push(pack_cell(nx, nz));
      }
    }
    front.eraseFast(0, n);
  }
  finish(*map, *result, anyEdge);
  return result.release();
}
