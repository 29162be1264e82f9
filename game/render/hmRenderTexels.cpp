#include "hmRenderTexels.h"

#include <cmath>
#include <cstring>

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

}  // namespace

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
