// The terrain block's record: its four layers as they are, then the names of
// the building tiles and textures its cells' indices refer to, which a load
// turns into the indices of the running tables.
#include <initializer_list>

#include "buildingTables.h"
#include "componentRecords.h"
#include "misc/qy_fatal.h"
#include "saveCounts.h"

namespace {

constexpr int kMaxTiles = 127;     // the 7-bit tile field holds index + 1
constexpr int kMaxTextures = 128;  // the 7-bit texture fields

// The running table's index of each saved name, -1 for a name it lacks.
template <class Find>
DynArray<int> read_name_map(InputStream& in, int max, const char* what, Find find) {
  uint32_t n = read_count(in, uint32_t(max), 1, what);
  DynArray<int> map;
  map.resize(int(n));
  char name[256];
  for (int& index : map) index = find(in.getShortString(name));
  return map;
}

// Throws for a cell whose tile or textures the running tables lack; cells
// without a tile are not looked at.
void check_cell(uint32_t word, const DynArray<int>& tiles, const DynArray<int>& textures) {
  BuildingCell cell(word);
  if (!cell.tile) return;
  if (int(cell.tile) - 1 >= tiles.size()) throw InputStream::Exception("Invalid building tile", -1);
  if (tiles[int(cell.tile) - 1] < 0) throw InputStream::Exception("Missing building tile", -1);
  for (uint32_t t : {uint32_t(cell.topTexture), uint32_t(cell.sideTexture)}) {
    if (int(t) >= textures.size()) throw InputStream::Exception("Invalid building texture", -1);
    if (textures[int(t)] < 0) throw InputStream::Exception("Missing building texture", -1);
  }
}

// The checked cell's word with its tile and textures in the running tables' indices.
uint32_t remap_cell(uint32_t word, const DynArray<int>& tiles, const DynArray<int>& textures) {
  BuildingCell cell(word);
  if (!cell.tile) return word;
  cell.tile = uint32_t(tiles[int(cell.tile) - 1] + 1);
  cell.topTexture = uint32_t(textures[int(cell.topTexture)]);
  cell.sideTexture = uint32_t(textures[int(cell.sideTexture)]);
  return cell.raw;
}

// A save made with the running tables names each entry at its own index.
bool is_identity(const DynArray<int>& map) {
  for (int i = 0; i < map.size(); i++)
    if (map[i] != i) return false;
  return true;
}

}  // namespace

void serialize(const EarthseaData& data, OutputStream& out) {
  out.write(data.hmap, int(sizeof(float)) * HMAP_CELLS);
  out.write(data.targetHmap, int(sizeof(float)) * HMAP_CELLS);
  out.write(data.water, int(sizeof(HeightmapData::Water)) * HMAP_CELLS);
  out.write(data.surface, int(sizeof(HeightmapData::Surface)) * HMAP_CELLS);
  out.put(uint32_t(HeightmapRenderer::building_tiles.size()));
  for (const HeightmapRenderer::HouseTileInfo& tile : HeightmapRenderer::building_tiles) out.writeShortString(tile.name.ptr());
  out.put(uint32_t(HeightmapRenderer::building_textures.size()));
  for (const HeightmapRenderer::BuildingTexture& tex : HeightmapRenderer::building_textures)
    out.writeShortString(tex.name.ptr());
}

// Every cell is checked before any is changed: a failure leaves the layers as
// read, their indices those of the save.
void deserialize(EarthseaData& data, InputStream& in) {
  in.read(data.hmap, int(sizeof(float)) * HMAP_CELLS);
  in.read(data.targetHmap, int(sizeof(float)) * HMAP_CELLS);
  in.read(data.water, int(sizeof(HeightmapData::Water)) * HMAP_CELLS);
  in.read(data.surface, int(sizeof(HeightmapData::Surface)) * HMAP_CELLS);
  DynArray<int> tiles = read_name_map(in, kMaxTiles, "building tile count", HeightmapRenderer::findBuildingTile);
  DynArray<int> textures =
      read_name_map(in, kMaxTextures, "building texture count", HeightmapRenderer::findBuildingTex);
  for (int i = 0; i < HMAP_CELLS; i++) check_cell(data.surface[i].building, tiles, textures);
  if (is_identity(tiles) && is_identity(textures)) return;
  for (int i = 0; i < HMAP_CELLS; i++) data.surface[i].building = remap_cell(data.surface[i].building, tiles, textures);
}

void serialize(const Earthsea& block, OutputStream& out) {
  ASSERT(block.data);
  serialize(*block.data, out);
}

void deserialize(Earthsea& block, InputStream& in) {
  ASSERT(block.data);
  deserialize(*block.data, in);
}
