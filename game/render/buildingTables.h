// The terrain renderer's building tile and texture tables, by name. Building
// cells and schemes address tiles and textures by their index in these tables;
// scheme files store the names, so the indices are translated on every load.
// Only the names live here so far; the tile meshes, their instance renderers
// and the texture atlas join them when the building renderer is built.
#pragma once

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"

namespace HeightmapRenderer {

struct HouseTileInfo {
  String name;  // the name of the tile's mesh
};

struct BuildingTexture {
  String name;
};

extern DynArray<HouseTileInfo> building_tiles;      // at most 127
extern DynArray<BuildingTexture> building_textures; // at most 128

// Index of the entry with exactly this name (case-sensitive), -1 when none.
int findBuildingTile(const char* name);
int findBuildingTex(const char* name);

}  // namespace HeightmapRenderer
