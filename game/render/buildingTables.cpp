/*
 * Defines the tables and finds entries by a linear, exact comparison. Lookups therefore don't
 * depend on the sort order and work while the loader is still filling the tables, though sorting
 * changes the indices.
 */
#include "buildingTables.h"

#include <cstring>

namespace HeightmapRenderer {

DynArray<HouseTileInfo> building_tiles;
DynArray<BuildingTexture> building_textures;
Texture* building_atlas = nullptr;
int building_atlas_wd = 0, building_atlas_ht = 0;

template <class T>
static int find_by_name(const DynArray<T>& table, const char* name) {
  for (int i = 0; i < table.size(); i++)
    if (strcmp(table[i].name.ptr(), name) == 0) return i;
  return -1;
}

int findBuildingTile(const char* name) { return find_by_name(building_tiles, name); }
int findBuildingTex(const char* name) { return find_by_name(building_textures, name); }

}  // namespace HeightmapRenderer
