#include "hmRenderTexels.h"

#include <cmath>
#include <cstring>

#include "cont/qy_dynArray.h"
#include "misc/qy_half.h"

namespace {

uint32_t half_pair(float r, float g) { return uint32_t(float_to_half(r)) | uint32_t(float_to_half(g)) << 16; }

template <typename Texel, typename Encode>
void fill_rows(uint8_t* bits, ptrdiff_t pitch, Encode encode) {
  for (int z = 0; z < HMAP_SIZE; z++) {
    uint8_t* row = bits + pitch * z;
    for (int x = 0; x < HMAP_SIZE; x++) {
      Texel t = encode((z << HMAP_SIZE_SHIFT) | x);
      std::memcpy(row + sizeof(Texel) * x, &t, sizeof(Texel));
    }
  }
}

// The mean of four 0xAARRGGBB colours, each channel rounded half up: the
// channels two at a time in 16-bit lanes, which four bytes cannot overflow.
uint32_t mean_argb(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  constexpr uint32_t M = 0x00FF00FF, HALF = 0x00020002;
  uint32_t even = (a & M) + (b & M) + (c & M) + (d & M) + HALF;
  uint32_t odd = (a >> 8 & M) + (b >> 8 & M) + (c >> 8 & M) + (d >> 8 & M) + HALF;
  return (even >> 2 & M) | (odd << 6 & ~M);
}

// A map cell's heights: the land's and the surface's over its fluid.
struct Heights {
  float land, surface;
};

Heights mean_heights(Heights a, Heights b, Heights c, Heights d) {
  return {0.25f * (a.land + b.land + c.land + d.land), 0.25f * (a.surface + b.surface + c.surface + d.surface)};
}

// Levels 1 and on from `value`(cell) of level 0: level 1 the `mean` of each
// 2 x 2 cells into a scratch, each smaller one the mean of the one before in
// place (a texel written never lies past the four it reads), every level then
// encoded to its texels.
template <typename Texel, typename V, typename Value, typename Mean, typename Encode>
void fill_mips(const MapLevels& m, Value value, Mean mean, Encode encode) {
  static thread_local DynArray<V> scratch;
  int size = HMAP_SIZE / 2;
  scratch.resize(size * size);
  V* v = scratch.data;
  for (int z = 0; z < size; z++)
    for (int x = 0; x < size; x++) {
      int cell = (2 * z << HMAP_SIZE_SHIFT) | 2 * x;
      v[z * size + x] = mean(value(cell), value(cell + 1), value(cell + HMAP_SIZE), value(cell + HMAP_SIZE + 1));
    }
  for (int level = 1; level < HMR_TEX_LEVELS; level++, size /= 2) {
    if (level > 1) {
      for (int z = 0; z < size; z++)
        for (int x = 0; x < size; x++) {
          const V* a = v + 2 * z * 2 * size + 2 * x;
          v[z * size + x] = mean(a[0], a[1], a[2 * size], a[2 * size + 1]);
        }
    }
    for (int z = 0; z < size; z++) {
      uint8_t* row = m.bits[level] + m.pitch[level] * z;
      for (int x = 0; x < size; x++) {
        Texel t = encode(v[z * size + x]);
        std::memcpy(row + sizeof(Texel) * x, &t, sizeof(Texel));
      }
    }
  }
}

}  // namespace

void fill_hmap_mips(const MapLevels& m, const float* land, const HeightmapData::Water* water) {
  fill_mips<uint32_t, Heights>(
      m, [&](int i) { return Heights{land[i], land[i] + std::fabs(water[i].depthf())}; }, mean_heights,
      [](Heights h) { return half_pair(h.land, h.surface); });
}

void fill_colr_mips(const MapLevels& m, const HeightmapData::Surface* surface) {
  fill_mips<uint16_t, uint32_t>(m, [&](int i) { return surface[i].color; }, mean_argb, color_to_565);
}

void fill_topc_mips(const MapLevels& m, const HeightmapData::Surface* surface) {
  fill_mips<uint32_t, uint32_t>(m, [&](int i) { return surface[i].topColor; }, mean_argb, [](uint32_t c) { return c; });
}

void fill_hmap_texels(uint8_t* bits, ptrdiff_t pitch, const float* land, const HeightmapData::Water* water) {
  fill_rows<uint32_t>(bits, pitch, [&](int i) {
    return half_pair(land[i], land[i] + std::fabs(water[i].depthf()));
  });
}

void fill_colr_texels(uint8_t* bits, ptrdiff_t pitch, const HeightmapData::Surface* surface) {
  fill_rows<uint16_t>(bits, pitch, [&](int i) { return color_to_565(surface[i].color); });
}

void fill_topc_texels(uint8_t* bits, ptrdiff_t pitch, const HeightmapData::Surface* surface) {
  fill_rows<uint32_t>(bits, pitch, [&](int i) { return surface[i].topColor; });
}

void fill_water_vel_texels(uint8_t* bits, ptrdiff_t pitch, const HeightmapData::Water* water) {
  fill_rows<uint32_t>(bits, pitch, [&](int i) {
    return half_pair(water[i].flowX / DEPTH_SCALE, water[i].flowZ / DEPTH_SCALE);
  });
}

void fill_map_water_texels(uint8_t* bits, ptrdiff_t pitch, const HeightmapData::Water* water) {
  fill_rows<uint32_t>(bits, pitch, [&](int i) {
    return half_pair(float(water[i].depth()) * (1.0f / 32768.0f), float(water[i].foam()) * (1.0f / 255.0f));
  });
}
