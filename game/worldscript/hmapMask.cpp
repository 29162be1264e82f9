/*
 * Core operations of the float terrain mask: element access, script-driven rewriting, and masks
 * derived from the land, the water or other masks. Coordinates coming from scripts go through the
 * wrapping accessor, while whole-map loops index the array directly because they stay within
 * 0..511. The derived masks are filled in newly allocated blocks, so their sources are left
 * unchanged.
 */
#include "hmapMask.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "hmData.h"
#include "hmGen.h"
#include "maskBinding.h"
#include "misc/qy_profiler.h"
#include "misc/qy_rounding.h"
#include "mtask/multiTask.h"

using sqbind::SqObject;

HmapMask::HmapMask(float fill) {
  for (float& v : values) v = fill;
}

void* HmapMask::operator new(size_t size) {
  void* p = dlmalloc(size);
  if (!p) throw sqbind::SquirrelError("HmapMask: out of memory");
  return p;
}

void HmapMask::operator delete(void* p) noexcept { dlfree(p); }

void field_min_max(const float* values, float& lo, float& hi) {
  __m128 mn = _mm_loadu_ps(values), mx = mn;
  // The first four values seed both accumulators, so the loop starts at 4; MASK_CELLS is a
  // multiple of four, which leaves no tail to handle.
  for (int i = 4; i < MASK_CELLS; i += 4) {
    __m128 v = _mm_loadu_ps(values + i);
    mn = _mm_min_ps(mn, v);
    mx = _mm_max_ps(mx, v);
  }
  alignas(16) float a[4], b[4];
  _mm_store_ps(a, mn);
  _mm_store_ps(b, mx);
  lo = std::min(std::min(a[0], a[1]), std::min(a[2], a[3]));
  hi = std::max(std::max(b[0], b[1]), std::max(b[2], b[3]));
}

float HmapMask::getraw(int x, int z) { return at(x, z); }

// Flooring rather than truncating keeps the fractions in 0..1 for negative input: x = -0.25 gives
// column -1, wrapped to 511, with fx = 0.75, so column 0 weighs three quarters.
float HmapMask::get(float x, float z) {
  int xi = int_floor(x), zi = int_floor(z);
  float fx = x - float(xi), fz = z - float(zi);
  float a = at(xi, zi), b = at(xi + 1, zi), c = at(xi, zi + 1), d = at(xi + 1, zi + 1);
  float bottom = a + (b - a) * fx, top = c + (d - c) * fx;
  return bottom + (top - bottom) * fz;
}

void HmapMask::set(int x, int z, float v) { at(x, z) = v; }

// A null source leaves the mask as it was.
void HmapMask::copyFrom(HmapMask* other) {
  if (other) memcpy(values, other->values, sizeof(values));
}

SqObject HmapMask::calcMinMax(SQVM* vm) {
  float lo, hi;
  field_min_max(values, lo, hi);
  return script_array(vm, {lo, hi});
}

void HmapMask::processRect(float x0, float z0, float x1, float z1, const SqObject& fn, SQVM* vm) {
  sqbind::SqFunc<float> call(vm, fn);
  // Rounding inwards keeps to whole cells inside the rectangle: 1.2 to 4.8 visits 2, 3 and 4.
  // Reversed limits visit nothing. A range such as 510 to 513 continues into columns 0 and 1, and
  // one wider than 512 revisits cells with their already replaced values.
  int cx0 = int_ceil(x0), cx1 = int_floor(x1), cz0 = int_ceil(z0), cz1 = int_floor(z1);
  for (int z = cz0; z <= cz1; z++)
    for (int x = cx0; x <= cx1; x++) {
      float& cell = at(x, z);
      cell = call(x, z, cell);
    }
}

void HmapMask::processAll(const SqObject& fn, SQVM* vm) {
  ProfilerBlock block("HmapMask::processAll", 0);
  sqbind::SqFunc<float> call(vm, fn);
  for (int z = 0; z < MASK_SIDE; z++) {
    task_stop_point();
    for (int x = 0; x < MASK_SIDE; x++) {
      float& cell = values[(z << 9) | x];
      cell = call(x, z, cell);
    }
  }
}

HmapMask* HmapMask::fastNoise(float a, float b) {
  auto* m = new HmapMask(0.0f);
  HeightmapData::makeFastNoise(m->values, a, b);
  return m;
}

// The raw copy relies on the heightmap using the same row-major 512 x 512 float layout as the
// mask.
HmapMask* HmapMask::fromHeight() {
  auto* m = new HmapMask(0.0f);
  memcpy(m->values, HeightmapData::hmap, sizeof(m->values));
  return m;
}

namespace {

// The Sobel sum across one axis of the wrapped land: the three cells ahead
// (weights 1, 2, 1) minus the three behind.
float sobel(const float* h, int x, int z, int ax, int az) {
  auto at = [&](int dx, int dz) { return h[pack_cell(x + dx, z + dz)]; };
  int px = az, pz = ax;  // the perpendicular direction
  float ahead = at(ax - px, az - pz) + 2.0f * at(ax, az) + at(ax + px, az + pz);
  float behind = at(-ax - px, -az - pz) + 2.0f * at(-ax, -az) + at(-ax + px, -az + pz);
  return ahead - behind;
}

}  // namespace

HmapMask* HmapMask::fromSlope() {
  auto* m = new HmapMask(0.0f);
  const float* h = HeightmapData::hmap;
  for (int z = 0; z < MASK_SIDE; z++)
    for (int x = 0; x < MASK_SIDE; x++) {
      float gx = sobel(h, x, z, 1, 0), gz = sobel(h, x, z, 0, 1);
      // This is the upward part of the unit surface normal: 1 on flat land, falling towards 0 as
      // it steepens. A rise of one unit per cell along x gives gx = 8, hence 8 / sqrt(128), about
      // 0.71.
      m->values[(z << 9) | x] = 8.0f / std::sqrt(gx * gx + 64.0f + gz * gz);
    }
  return m;
}

HmapMask* HmapMask::fromWater() {
  auto* m = new HmapMask(0.0f);
  for (int i = 0; i < MASK_CELLS; i++) m->values[i] = HeightmapData::water_cell(i).depthf();
  return m;
}

HmapMask* HmapMask::fromMinMax(HmapMask* lo, HmapMask* hi, HmapMask* t, float mul, float add) {
  if (!lo || !hi || !t) throw sqbind::SquirrelError("invalid parameters to HmapMask.fromMinMax()");
  auto* m = new HmapMask(0.0f);
  // The weight is not clamped, so values outside 0..1 extrapolate. With lo 10, hi 30, t 0.5, mul 1
  // and add 0 the result is 20.
  for (int i = 0; i < MASK_CELLS; i++)
    m->values[i] = lo->values[i] + (hi->values[i] - lo->values[i]) * (t->values[i] * mul + add);
  return m;
}
