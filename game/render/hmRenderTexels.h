// Texel encodings of the terrain renderer's uploads. Each fill writes all
// 512 rows of a locked texture at the lock's pitch; cell (x, z) is texel (x, z).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gen/earthseaData.h"

// 0xAARRGGBB to 5-6-5: the top bits of each channel, alpha dropped.
inline uint16_t color_to_565(uint32_t c) {
  return uint16_t(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}

// G16R16F: R = land height, G = land height + |fluid depth|.
void fill_hmap_texels(uint8_t* bits, ptrdiff_t pitch, const float* land, const HeightmapData::Water* water);
// R5G6B5 from the surface colour.
void fill_colr_texels(uint8_t* bits, ptrdiff_t pitch, const HeightmapData::Surface* surface);
// A8R8G8B8: the surface overlay colour unchanged.
void fill_topc_texels(uint8_t* bits, ptrdiff_t pitch, const HeightmapData::Surface* surface);
// The levels of a locked mipmapped map, level 0 (512 texels square) first,
// each next one half as wide, down to 1 x 1.
constexpr int HMR_TEX_LEVELS = 10;
struct MapLevels {
  uint8_t* bits[HMR_TEX_LEVELS];
  ptrdiff_t pitch[HMR_TEX_LEVELS];
};

// Levels 1 and smaller of the maps above, each texel the mean of the 2 x 2
// texels of the level before it, so that the distant land reads the ground a
// pixel spans whole, not one cell of it.
void fill_hmap_mips(const MapLevels& levels, const float* land, const HeightmapData::Water* water);
void fill_colr_mips(const MapLevels& levels, const HeightmapData::Surface* surface);
void fill_topc_mips(const MapLevels& levels, const HeightmapData::Surface* surface);

// G16R16F: the flows in height units per step.
void fill_water_vel_texels(uint8_t* bits, ptrdiff_t pitch, const HeightmapData::Water* water);
// G16R16F of the world map: R = the raw signed fluid depth x 2^-15 (a quarter
// of the depth in height units, negative lava), G = foam / 255.
void fill_map_water_texels(uint8_t* bits, ptrdiff_t pitch, const HeightmapData::Water* water);
