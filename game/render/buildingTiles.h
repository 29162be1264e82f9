// Building tiles: every tile mesh and building texture of the folder "btiles",
// loaded once with the terrain renderer; the textures packed into one atlas.
// The terrain's per-frame mesh building turns building cells into instance
// records (`add_building_instance`); the module's world draw draws them.
#pragma once

#include <cstdint>

#include "buildingTables.h"

constexpr int MAX_BUILDING_TILES = 127;
constexpr int MAX_BUILDING_TEXTURES = 128;

// One tile instance as the tile shader reads it (24 bytes).
struct BuildingInstance {
  int16_t x, z;   // the cell as the caller passed it (a wrapped copy may lie outside 0..511)
  uint32_t flips; // bit 0 of the cell sets blue to 255, bit 1 green, bit 2 red
  int16_t top[4];   // atlas x, y, width, height of the top texture
  int16_t side[4];  // and of the side texture
};
static_assert(sizeof(BuildingInstance) == 24);

// Logs and fatal limits as the loader's contract says; needs the device.
void load_building_tiles();
void free_building_tiles();
// Queues one record for the cell's tile; out-of-range indices mean 0, and
// with no tiles nothing is queued.
void add_building_instance(uint32_t cell, int x, int z);

namespace HeightmapRenderer {
// Draws and (outside shadow passes) clears every tile's instances; leaves
// culling clockwise.
void renderBuildings();
}  // namespace HeightmapRenderer
