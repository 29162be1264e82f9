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

float channel(uint32_t c, int shift) { return float(c >> shift & 255); }

uint32_t channel_bits(float v, int shift) { return uint32_t(std::lround(v)) << shift; }

// Levels 1 and on, from `value`(cell, channel) of level 0: level 1 averaged
// straight from it into a float scratch of C channels a texel, each smaller
// one averaged in place over the one before (a texel written never lies past
// the four it reads), every level then encoded to its texels.
template <int C, typename Texel, typename Value, typename Encode>
void fill_mips(const MapLevels& m, Value value, Encode encode) {
  static thread_local DynArray<float> scratch;
  int size = HMAP_SIZE / 2;
  scratch.resize(size * size * C);
  float* v = scratch.data;
  for (int z = 0; z < size; z++)
    for (int x = 0; x < size; x++) {
      int cell = (2 * z << HMAP_SIZE_SHIFT) | 2 * x;
      for (int c = 0; c < C; c++)
        v[(z * size + x) * C + c] = 0.25f * (value(cell, c) + value(cell + 1, c) + value(cell + HMAP_SIZE, c) +
                                             value(cell + HMAP_SIZE + 1, c));
    }
  for (int level = 1; level < HMR_TEX_LEVELS; level++, size /= 2) {
    if (level > 1) {
      for (int z = 0; z < size; z++)
        for (int x = 0; x < size; x++)
          for (int c = 0; c < C; c++) {
            const float* a = v + ((2 * z * 2 * size) + 2 * x) * C + c;
            v[(z * size + x) * C + c] = 0.25f * (a[0] + a[C] + a[2 * size * C] + a[2 * size * C + C]);
          }
    }
    for (int z = 0; z < size; z++)
      for (int x = 0; x < size; x++) {
        Texel t = encode(v + (z * size + x) * C);
        std::memcpy(m.bits[level] + m.pitch[level] * z + sizeof(Texel) * x, &t, sizeof(Texel));
      }
  }
}

}  // namespace

void fill_hmap_mips(const MapLevels& m, const float* land, const HeightmapData::Water* water) {
  fill_mips<2, uint32_t>(
      m, [&](int i, int c) { return c == 0 ? land[i] : land[i] + std::fabs(water[i].depthf()); },
      [](const float* v) { return half_pair(v[0], v[1]); });
}

void fill_colr_mips(const MapLevels& m, const HeightmapData::Surface* surface) {
  fill_mips<3, uint16_t>(
      m, [&](int i, int c) { return channel(surface[i].color, 16 - 8 * c); },
      [](const float* v) { return color_to_565(channel_bits(v[0], 16) | channel_bits(v[1], 8) | channel_bits(v[2], 0)); });
}

void fill_topc_mips(const MapLevels& m, const HeightmapData::Surface* surface) {
  fill_mips<4, uint32_t>(
      m, [&](int i, int c) { return channel(surface[i].topColor, 24 - 8 * c); },
      [](const float* v) {
        return channel_bits(v[0], 24) | channel_bits(v[1], 16) | channel_bits(v[2], 8) | channel_bits(v[3], 0);
      });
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
