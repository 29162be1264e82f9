// The world map: one 1024 x 1024 picture of the whole 512 x 512 world from
// above (ground colours, buildings as their top texture's average colour,
// water and lava, the terrain's light), redrawn whenever the terrain's maps
// are refreshed. The game-logic module draws it in its map screens. Main
// thread only, except the water layer's fill task.
#pragma once

#include <cstdint>

#include "gen/earthseaData.h"

struct Texture;
class MultiTask;

// One building cell of the map (stream 1): 2 x 2 map pixels.
struct MapBuildingInstance {
  int16_t x, z;
  uint32_t colour;  // the average colour of the cell's top texture
};
static_assert(sizeof(MapBuildingInstance) == 8);

namespace HeightmapRenderer {

extern Texture* mapTex;       // A8R8G8B8 target
extern Texture* mapWaterTex;  // G16R16F: fluid depth / 4 (negative lava) and foam

// With the terrain renderer; every failure is fatal.
void initMapTex();
void closeMapTex();
// Locks the water layer and returns the unlock task to wait for, or null when
// the lock failed (the map keeps its old fluid layer).
MultiTask* updateMapWaterTex(const HeightmapData::Water* water);
// Redraws the map from the newest surface, fluid layer and light maps.
void updateMapTex(const HeightmapData::Surface* surface);

}  // namespace HeightmapRenderer

// The map colour of a building cell: its top texture's average colour, texture
// 0's for an index out of range, 0 with no textures.
uint32_t map_building_colour(uint32_t cell);
