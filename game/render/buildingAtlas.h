// The building texture atlas on the CPU: merging a texture's colour and alpha
// files, first-fit packing with a 32-pixel gutter and the growth sequence, the
// image with 16-pixel wrapped borders, average colours and the box-filtered
// mip reduction. The loader and the tests drive these; nothing here touches
// the device.
#pragma once

#include <cstdint>

#include "buildingTables.h"

namespace HeightmapRenderer {

constexpr int ATLAS_BORDER = 16;
constexpr int ATLAS_GUTTER = 2 * ATLAS_BORDER;
constexpr int ATLAS_START_SIZE = 256;
constexpr int ATLAS_MAX_SIZE = 4096;
constexpr int ATLAS_LEVELS = 5;

// A file's pixels into the texture: no suffix replaces the colour bytes,
// 'g' sets alpha to the file's (r + g + b) / 3.
void merge_colour_file(BuildingTexture& t, const uint32_t* file);
void merge_alpha_file(BuildingTexture& t, const uint32_t* file);

// First fit in list order; atlasX/atlasY become the cells' origins. False when
// something does not fit.
bool pack_building_textures(DynArray<BuildingTexture>& textures, int width, int height);
// Packs from 256 x 256; after a failure the width doubles when it is smaller
// than the height, else the height. False once a side would exceed 4096.
bool pack_growing(DynArray<BuildingTexture>& textures, int& width, int& height);

// Stable sorts: by area, largest first; by name, case-insensitively.
void sort_textures_by_area(DynArray<BuildingTexture>& textures);
void sort_textures_by_name(DynArray<BuildingTexture>& textures);
void sort_tiles_by_name(DynArray<HouseTileInfo>& tiles);

// Each channel's mean as a fraction of 255, clamped, times 255, rounded.
D3dColor average_colour(const uint32_t* pixels, int count);

// Fills the zeroed image: each texture's average colour, its place moved past
// the border, its rows and (when both sides exceed 15) the wrapped border.
// Frees every texture's pixels.
void build_atlas_image(DynArray<BuildingTexture>& textures, uint32_t* image, int width);

// The 2 x 2 box-filtered half-size image, each channel rounded.
void reduce_atlas_level(const uint32_t* src, int width, int height, uint32_t* dst);

}  // namespace HeightmapRenderer
