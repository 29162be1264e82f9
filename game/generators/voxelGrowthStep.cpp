// Growing the surface: every point with growth distance left moves outward
// along its normal by at most one voxel per step. A point leaving its voxel
// turns it solid and continues as a new point in the next voxel; the faces the
// collapse exposes are refilled, so the solid thickens like an extrusion.
#include <cmath>

#include "loadingScreen.h"
#include "misc/qy_profiler.h"
#include "voxelGrowth.h"

namespace {

// How many points ahead the step starts loading what a point will touch.
constexpr int AHEAD = 16;

int round_nearest(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

bool inside_unit(__m128 q) {
  __m128 ok = _mm_and_ps(_mm_cmpge_ps(q, _mm_setzero_ps()), _mm_cmple_ps(q, _mm_set1_ps(1.0f)));
  return (_mm_movemask_ps(ok) & 7) == 7;
}

__m128 voxel_delta(const VoxelPoint& p, const int start[3]) {
  return _mm_setr_ps(float(p.x - start[0]), float(p.y - start[1]), float(p.z - start[2]), 0.0f);
}

// The voxel walk along one point's move u from its offset to h.
struct Walk {
  int step[3], end[3];
  float tDelta[3], tMax[3];

  Walk(const VoxelPoint& p, __m128 u, __m128 h) {
    alignas(16) float uf[4], of[4], hf[4];
    _mm_store_ps(uf, u);
    _mm_store_ps(of, p.offset);
    _mm_store_ps(hf, h);
    const int start[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; a++) {
      step[a] = uf[a] >= 0.0f ? 1 : -1;
      float mag = std::fabs(uf[a]);
      tDelta[a] = mag <= 1.1920929e-7f ? 1e30f : 1.0f / mag;
      tMax[a] = step[a] > 0 ? (1.0f - of[a]) * tDelta[a] : of[a] * tDelta[a];
      end[a] = start[a] + round_nearest(step[a] > 0 ? hf[a] + 1.0f - 0.4999999f : hf[a] - 1.0f - 0.4999999f);
    }
  }

  int nextAxis() const {
    return tMax[0] <= tMax[1] && tMax[0] <= tMax[2] ? 0 : tMax[1] <= tMax[0] && tMax[1] <= tMax[2] ? 1 : 2;
  }
};

}  // namespace

uint64_t VoxelGrowth::prefetchMove(const VoxelPoint& p) const {
  if (p.gdist <= 0.0f) return VOXEL_EMPTY_KEY;
  __m128 u = _mm_mul_ps(_mm_set1_ps(std::fmin(p.gdist, 1.0f)), p.normal);
  __m128 h = _mm_add_ps(p.offset, u);
  if (inside_unit(h)) return VOXEL_EMPTY_KEY;
  Walk walk(p, u, h);
  int a = walk.nextAxis();
  int v[3] = {p.x, p.y, p.z};
  v[a] += walk.step[a];
  uint64_t key = voxelKey(v[0], v[1], v[2]);
  voxelMap.prefetch(key);
  occupancy.prefetch(v[0], v[1], v[2]);
  occupancy.prefetch(p.x, p.y, p.z);
  voxelMap.prefetch(voxelKey(p.x, p.y, p.z));
  return key;
}

void VoxelGrowth::prefetchHolder(uint64_t key) const {
  if (key == VOXEL_EMPTY_KEY) return;
  auto it = voxelMap.find(key);
  if (it == voxelMap.end()) return;
  const char* record = reinterpret_cast<const char*>(&points[it->second]);
  __builtin_prefetch(record);
  __builtin_prefetch(record + sizeof(VoxelPoint) - 1);
}

bool VoxelGrowth::growthStep() {
  ProfilerBlock block("VoxelGrowth::growthStep", 0);
  // Room for twice the count, growing by doubling: an exact reserve would
  // move the whole array in every step the count grows.
  points.reserveMore(points.size(), 8);
  const int n = points.size();
  bool result = true;
  // The first voxel entered by each of the next 2 * AHEAD points (the empty
  // key when it stays): its bucket is loaded 2 * AHEAD points ahead, the
  // record of the point it holds AHEAD points ahead.
  uint64_t entered[2 * AHEAD];
  for (int j = 0; j < 2 * AHEAD && j < n; j++) entered[j] = prefetchMove(points[j]);
  for (int i = 0; i < n; i++) {
    if (i + AHEAD < n) prefetchHolder(entered[(i + AHEAD) % (2 * AHEAD)]);
    if (i + 2 * AHEAD < n) entered[i % (2 * AHEAD)] = prefetchMove(points[i + 2 * AHEAD]);
    if (points[i].gdist <= 0.0f) continue;
    result = false;
    const VoxelPoint grown = points[i];  // addPoint may move the array
    float s = std::fmin(grown.gdist, 1.0f);
    __m128 u = _mm_mul_ps(_mm_set1_ps(s), grown.normal);
    __m128 h = _mm_add_ps(grown.offset, u);
    if (inside_unit(h)) {
      points[i].offset = h;
      points[i].gdist -= s;
      continue;
    }
    Walk walk(grown, u, h);
    const int start[3] = {grown.x, grown.y, grown.z};
    int cur[3] = {grown.x, grown.y, grown.z};
    int c = i;
    for (;;) {
      int a = walk.nextAxis();
      cur[a] += walk.step[a];
      if ((cur[a] - walk.end[a]) * walk.step[a] >= 0) {
        points[c].offset = _mm_sub_ps(h, voxel_delta(points[c], start));
        points[c].gdist = grown.gdist - s;
        break;
      }
      float t = walk.tMax[a];
      walk.tMax[a] += walk.tDelta[a];
      __m128 o = _mm_add_ps(grown.offset, _mm_mul_ps(_mm_set1_ps(t), u));
      float M = grown.gdist - t * s;
      points[c].offset = _mm_sub_ps(o, voxel_delta(points[c], start));
      collapsePoint(c);
      if (occupancy.test(cur[0], cur[1], cur[2])) break;
      __m128 inV = _mm_sub_ps(o, _mm_setr_ps(float(cur[0] - start[0]), float(cur[1] - start[1]),
                                             float(cur[2] - start[2]), 0.0f));
      int k = findOrClaim(cur[0], cur[1], cur[2]);
      if (k >= 0) {
        VoxelPoint& kp = points[k];
        if (dot3f(kp.normal, grown.normal) < -0.999f) {
          collapsePoint(k);
        } else {
          kp.offset = _mm_mul_ps(_mm_add_ps(kp.offset, inV), _mm_set1_ps(0.5f));
          kp.normal = merge_normals(kp.normal, grown.normal);
          kp.gdist = (M + kp.gdist) * 0.5f;
          for (int j = 1; j < 6; j++) kp.values()[j] = (kp.values()[j] + grown.values()[j]) * 0.5f;
        }
        break;
      }
      float values[6];
      for (int j = 0; j < 6; j++) values[j] = grown.values()[j];
      values[0] = M;
      c = appendPoint(inV, grown.normal, cur[0], cur[1], cur[2], values);
    }
  }
  checkCollapsedPoints();
  killPoints();
  return result;
}

float VoxelGrowth::maxGdist() const {
  float m = 0.0f;
  for (const VoxelPoint& p : points) m = std::fmax(m, p.gdist);
  return m;
}

bool VoxelGrowth::grow(float time, float smoothing) {
  if (time >= 0.0f) {
    int steps = std::max(round_nearest(time / voxelSize), 1);
    for (int k = 0; k < steps; k++) {
      if (growthStep()) return true;
      smoothNormals(smoothing);
    }
    return false;
  }
  float g0 = maxGdist();
  show_progress("growing monsters", 0.0f);
  for (;;) {
    if (growthStep()) return true;
    smoothNormals(smoothing);
    show_progress("growing monsters", 1.0f - maxGdist() / g0);
  }
}
