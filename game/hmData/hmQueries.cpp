/*
 * Answers geometric questions about the current block: highest ground under a square, height
 * range, ray hits and a fitted ground plane; two functions also shift the whole land or fluid
 * layer. Everything goes through the HeightmapData pointers, so the last setBlock decides which
 * world is meant. Grid coordinates stay unwrapped until hmap_index, which lets a query cross the
 * world's edge.
 */
#include "hmQueries.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "hmData.h"
#include "misc/qy_rounding.h"
#include "terrainSample.h"

namespace {

using namespace HeightmapData;

float lane(__m128 v, int i) {
  alignas(16) float a[4];
  _mm_store_ps(a, v);
  return a[i];
}

// The field whose maximum calcSquareDepth takes, at integer grid points.
struct HeightField {
  bool withFluid;
  // The absolute depth makes lava raise the surface just as water does.
  float at(int x, int z) const {
    int i = hmap_index(x, z);
    return hmap[i] + (withFluid ? float(std::abs(water_cell(i).depth())) / DEPTH_SCALE : 0.0f);
  }
  // Along x at row z.
  float alongX(float x, int z) const {
    float fx = floorf(x);
    float a = at(int(fx), z), b = at(int(fx) + 1, z);
    return a + (b - a) * (x - fx);
  }
  float alongZ(int x, float z) const {
    float fz = floorf(z);
    float a = at(x, int(fz)), b = at(x, int(fz) + 1);
    return a + (b - a) * (z - fz);
  }
  float bilinear(float x, float z) const {
    float fz = floorf(z);
    float a = alongX(x, int(fz)), b = alongX(x, int(fz) + 1);
    return a + (b - a) * (z - fz);
  }
};

}  // namespace

// Between grid points the field is linear along each axis, so its maximum over the square lies at
// a corner, where an edge crosses a grid line, or at a grid point inside. For x = 10.5 and r = 1
// the sides are 9.5 and 11.5, and the grid lines tested are 10 and 11. The result, in all four
// lanes, is that maximum minus the position's height, positive when the ground is higher.
__m128 HeightmapData::calcSquareDepth(__m128 pos, float r, bool withFluid) {
  HeightField f{withFluid};
  float x = lane(pos, 0), z = lane(pos, 2);
  float lo[2] = {x - r, z - r}, hi[2] = {x + r, z + r};
  float m = -FLT_MAX;
  for (float cz : {lo[1], hi[1]})
    for (float cx : {lo[0], hi[0]}) m = std::max(m, f.bilinear(cx, cz));
  int x0 = int(floorf(lo[0])), x1 = int(floorf(hi[0])), z0 = int(floorf(lo[1])), z1 = int(floorf(hi[1]));
  for (int i = x0 + 1; i <= x1; i++) m = std::max({m, f.alongZ(i, lo[1]), f.alongZ(i, hi[1])});
  for (int j = z0 + 1; j <= z1; j++) m = std::max({m, f.alongX(lo[0], j), f.alongX(hi[0], j)});
  for (int j = z0 + 1; j <= z1; j++)
    for (int i = x0 + 1; i <= x1; i++) m = std::max(m, f.at(i, j));
  return _mm_set1_ps(m - lane(pos, 1));
}

void HeightmapData::calcHtRange(float& minOut, float& maxOut) {
  auto [lo, hi] = std::minmax_element(hmap, hmap + HMAP_CELLS);
  minOut = *lo;
  maxOut = *hi;
}

// Heights from 10 to 30 shift by -20 to -10..10, and the half range 10 is returned. Only hmap
// moves; target_hmap keeps its values.
float HeightmapData::recenterHt() {
  float lo, hi;
  calcHtRange(lo, hi);
  float shift = -(lo + hi) / 2;
  for (int i = 0; i < HMAP_CELLS; i++) hmap[i] += shift;
  return (hi - lo) / 2;
}

void HeightmapData::addWaterEverywhere(float depth) {
  int add = int_round(depth * DEPTH_SCALE);
  // A plain signed sum: a positive amount thins lava without the rock and vapour that addWater
  // would produce.
  for (int i = 0; i < HMAP_CELLS; i++) water_cell(i).addDepth(add);
}

bool trace_hmap_ray(__m128 origin, __m128 dir, float& t) {
  if (t < 0) return false;
  float dx = lane(dir, 0), dz = lane(dir, 2);
  // Samples lie at least one cell apart horizontally: dir (3, -1, 4) with t = 2 travels 10 cells
  // and gets 11 samples. If n is 0, only the origin is tested.
  int n = int(floorf(sqrtf(dx * dx + dz * dz) * t));
  for (int i = 0; i <= n; i++) {
    float ti = n ? float(i) * t / float(n) : 0.0f;
    __m128 p = origin + _mm_set1_ps(ti) * dir;
    if (get_land_height(lane(p, 0), lane(p, 2)) >= lane(p, 1)) {
      // The hit is the first sample at or below the land, not a refined crossing; on a miss t
      // keeps its value.
      t = ti;
      return true;
    }
  }
  return false;
}

namespace {

// The cells of the ellipse, as unwrapped coordinates.
template <class Visit>
void walk_ellipse(float cx, float cz, float ux, float uz, float a, float b, Visit visit) {
  // Half sizes of the ellipse's bounding box; (ux, uz) must have unit length. With direction (1,
  // 0), a = 4 and b = 2 they are 4 and 2.
  float ex = sqrtf(ux * ux * a * a + uz * uz * b * b), ez = sqrtf(uz * uz * a * a + ux * ux * b * b);
  for (int z = int(ceilf(cz - ez)); z <= int(floorf(cz + ez)); z++)
    for (int x = int(ceilf(cx - ex)); x <= int(floorf(cx + ex)); x++) {
      float s = ((float(x) - cx) * ux + (float(z) - cz) * uz) / a;
      float q = ((float(z) - cz) * ux - (float(x) - cx) * uz) / b;
      if (s * s + q * q <= 1) visit(x, z, hmap[hmap_index(x, z)]);
    }
}

}  // namespace

__m128 calc_ground_plane_in_ellipse(float cx, float cz, float dirX, float dirZ, float a, float b) {
  float len = sqrtf(dirX * dirX + dirZ * dirZ);
  // A direction too short to normalise falls back to the x axis.
  float ux = len > 1e-6f ? dirX / len : 1.0f, uz = len > 1e-6f ? dirZ / len : 0.0f;
  float sx = 0, sh = 0, sz = 0;
  int count = 0;
  if (a > 0 && b > 0)
    walk_ellipse(cx, cz, ux, uz, a, b, [&](int x, int z, float h) {
      sx += float(x), sh += h, sz += float(z), count++;
    });
  // With no cell inside, the answer is a level plane at the land height under the centre.
  if (!count) return _mm_setr_ps(0, 1, 0, -get_land_height(cx, cz));
  float mx = sx / float(count), mh = sh / float(count), mz = sz / float(count);
  double sxx = 0, szz = 0, sxz = 0, shx = 0, shz = 0;
  walk_ellipse(cx, cz, ux, uz, a, b, [&](int x, int z, float h) {
    double dx = double(x) - double(mx), dh = double(h) - double(mh), dz = double(z) - double(mz);
    sxx += dx * dx, szz += dz * dz, sxz += dx * dz, shx += dh * dx, shz += dh * dz;
  });
  // Least-squares fit of height over x and z, with the normal scaled by the determinant to avoid a
  // division. Land rising 0.5 per cell along x gives a normal along (-0.5, 1, 0).
  float n[3] = {float(shz * sxz - szz * shx), float(sxx * szz - sxz * sxz), float(shx * sxz - sxx * shz)};
  float nl = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A single cell makes all the sums 0, so the normal stays zero instead of being divided by zero.
  if (nl > 0)
    for (float& c : n) c /= nl;
  return _mm_setr_ps(n[0], n[1], n[2], -(n[0] * mx + n[1] * mh + n[2] * mz));
}
