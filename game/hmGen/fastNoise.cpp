// Fractal subdivision noise: each level refines the grid of the level before
// with B-spline weights and adds one draw per new point, the amplitude shrinking
// by `ratio` per level.
#include "cont/qy_tempData.h"
#include "genCommon.h"
#include "hmGen.h"

namespace {

// One level at spacing h. Every point reads the previous level; cells of the
// last row and column read row 0 and column 0 as they were before this level
// overwrote them, which the snapshots keep.
void subdivide_level(float* out, int h, float amplitude) {
  const int l = h / 2, n = HMAP_SIZE / h;
  float row0[HMAP_SIZE / 2], col0[HMAP_SIZE / 2];
  for (int i = 0; i < n; i++) {
    row0[i] = out[i * h];
    col0[i] = out[(i * h) << HMAP_SIZE_SHIFT];
  }
  auto prev = [&](int x, int z) {
    if (z == HMAP_SIZE) return x == HMAP_SIZE ? row0[0] : row0[x / h];
    if (x == HMAP_SIZE) return col0[z / h];
    return out[(z << HMAP_SIZE_SHIFT) | x];
  };
  auto mix = [](float a, float b, float c, float d) { return a * 0.5625f + (b + c) * 0.1875f + d * 0.0625f; };
  for (int z0 = 0; z0 < HMAP_SIZE; z0 += h)
    for (int x0 = 0; x0 < HMAP_SIZE; x0 += h) {
      float c = prev(x0, z0), b = prev(x0 + h, z0), d = prev(x0, z0 + h), e = prev(x0 + h, z0 + h);
      float p0 = mix(c, b, d, e) + amplitude * gen_uniform();
      float p1 = mix(b, c, e, d) + amplitude * gen_uniform();
      float p2 = mix(d, c, e, b) + amplitude * gen_uniform();
      float p3 = mix(e, b, d, c) + amplitude * gen_uniform();
      out[(z0 << HMAP_SIZE_SHIFT) | x0] = p0;
      out[(z0 << HMAP_SIZE_SHIFT) | (x0 + l)] = p1;
      out[((z0 + l) << HMAP_SIZE_SHIFT) | x0] = p2;
      out[((z0 + l) << HMAP_SIZE_SHIFT) | (x0 + l)] = p3;
    }
}

}  // namespace

void HeightmapData::makeFastNoise(float* out, float amplitude, float ratio) {
  for (int z : {0, 256})
    for (int x : {0, 256}) out[(z << HMAP_SIZE_SHIFT) | x] = -0.5f;
  for (int h = 256; h >= 2; h /= 2) {
    subdivide_level(out, h, amplitude);
    amplitude *= ratio;
  }
}

void HeightmapData::addFastNoise(float minHeight, float maxHeight, const ColorRamp* colors, int alpha, float ratio) {
  require_gen(check_height_range(minHeight, maxHeight));
  TempData<float> noise;
  static_assert(TempData<float>::kBytes == HMAP_CELLS * sizeof(float));
  makeFastNoise(noise.data, 1.0f, ratio);
  const float span = maxHeight - minHeight;
  for_gen_rows([&](int z0, int z1) {
    for (int i = z0 << HMAP_SIZE_SHIFT; i < z1 << HMAP_SIZE_SHIFT; i++) {
      float v = noise.data[i];
      hmap[i] += v * span + minHeight;
      if (colors) surface[i].color = blend_toward_ramp(surface[i].color, sample_ramp(*colors, v), alpha);
    }
  });
}
