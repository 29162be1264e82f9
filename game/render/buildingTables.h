// The terrain renderer's building tile and texture tables. Building cells and
// schemes address tiles and textures by their index in these tables (sorted by
// name, case-insensitively, at load); scheme files store the names, so the
// indices are translated on every load. Tiles carry their two instance
// renderers and mesh; textures their place in the shared atlas.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "misc/qy_color.h"

struct Mesh;
struct Texture;
class BuildingInstRender;

namespace HeightmapRenderer {

struct HouseTileInfo {
  BuildingInstRender* render = nullptr;          // cells with an even number of axis flips
  BuildingInstRender* renderMirrored = nullptr;  // odd: reversed winding
  Mesh* mesh = nullptr;
  String name;  // the mesh's name (its file name without ".r3d")
};

struct BuildingTexture {
  int width = 0, height = 0;  // every file of one name agrees
  int atlasX = 0, atlasY = 0;  // packing: the cell origin; then the texture's corner (+16)
  String name;                 // file name without ".png" and "@suffix"
  D3dColor averageColour;
  DynArray<uint32_t> pixels;  // ARGB, bottom row first; freed once the atlas is built
};

extern DynArray<HouseTileInfo> building_tiles;      // at most 127
extern DynArray<BuildingTexture> building_textures; // at most 128
extern Texture* building_atlas;                     // A8R8G8B8, 5 mip levels
extern int building_atlas_wd, building_atlas_ht;

// Index of the entry with exactly this name (case-sensitive), -1 when none.
int findBuildingTile(const char* name);
int findBuildingTex(const char* name);

}  // namespace HeightmapRenderer
