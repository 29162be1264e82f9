// The world map: one 1024 x 1024 picture of the whole 512 x 512 world from
// above (ground colours, buildings as their top texture's average colour,
// water and lava, the terrain's light). A refresh of the terrain's maps only
// marks it stale; it is redrawn when a map screen is about to show it, since
// its four passes over a million pixels would otherwise be paid on every step
// whether anyone looks or not. Main thread only, except the water layer's
// fill task.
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
// After the terrain's maps are refreshed: the map no longer shows them.
void markMapTexStale();
// Before showing the map: redraws it from `surface` when stale. True when it
// drew, leaving mapTex as the render target.
bool refreshMapTex(const HeightmapData::Surface* surface);

}  // namespace HeightmapRenderer

// The map colour of a building cell: its top texture's average colour, texture
// 0's for an index out of range, 0 with no textures.
uint32_t map_building_colour(uint32_t cell);
