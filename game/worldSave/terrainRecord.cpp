// The terrain block's record: its four layers as they are, then the names of
// the building tiles and textures its cells' indices refer to, which a load
// turns into the indices of the running tables.
#include <emmintrin.h>

#include <cstddef>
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

// Whether one of n cells (a multiple of 4) has a tile. Four cells are 48
// bytes, three vectors, whose building words are tested together: most of a
// world's cells have none.
bool any_tile(const HeightmapData::Surface* cells, int n) {
  static_assert(sizeof(HeightmapData::Surface) == 12 && offsetof(HeightmapData::Surface, building) == 8);
  BuildingCell tile;
  tile.tile = 0x7F;
  const int t = int(tile.raw);
  const __m128i mask0 = _mm_setr_epi32(0, 0, t, 0), mask1 = _mm_setr_epi32(0, t, 0, 0),
                mask2 = _mm_setr_epi32(t, 0, 0, t);
  const auto* p = reinterpret_cast<const __m128i*>(cells);
  __m128i found = _mm_setzero_si128();
  for (int i = 0; i < n; i += 4, p += 3) {
    __m128i a = _mm_and_si128(_mm_loadu_si128(p), mask0), b = _mm_and_si128(_mm_loadu_si128(p + 1), mask1),
            c = _mm_and_si128(_mm_loadu_si128(p + 2), mask2);
    found = _mm_or_si128(found, _mm_or_si128(a, _mm_or_si128(b, c)));
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi32(found, _mm_setzero_si128())) != 0xFFFF;
}

// The tiles and the textures that the cells with a tile use, gathered while the
// surface layer is read: all cells pass check_cell exactly when all of these
// values do, so only a save that fails needs a second look at every cell.
struct UsedValues {
  uint64_t tiles[2] = {};     // the 7-bit tile field, 0 never set
  uint64_t textures[2] = {};  // top and side textures together

  static void set(uint64_t* bits, uint32_t v) { bits[v >> 6] |= uint64_t(1) << (v & 63); }
  void add(const HeightmapData::Surface* cells, int n) {
    if (!any_tile(cells, n)) return;
    for (int i = 0; i < n; i++) {
      BuildingCell cell(cells[i].building);
      if (!cell.tile) continue;
      set(tiles, cell.tile);
      set(textures, cell.topTexture);
      set(textures, cell.sideTexture);
    }
  }
  // Whether every value names an entry the running tables hold.
  bool allKnown(const DynArray<int>& tileMap, const DynArray<int>& textureMap) const {
    for (uint32_t v = 0; v < 128; v++) {
      bool tile = tiles[v >> 6] >> (v & 63) & 1, texture = textures[v >> 6] >> (v & 63) & 1;
      if (tile && (int(v) - 1 >= tileMap.size() || tileMap[int(v) - 1] < 0)) return false;
      if (texture && (int(v) >= textureMap.size() || textureMap[int(v)] < 0)) return false;
    }
    return true;
  }
};

// The surface layer in pieces that the values are gathered from while still in
// the cache: a second pass over the 3 MB layer would read it from memory again.
// A stream too short for the layer reads it in one call, so that its failure
// is the one a whole read gives.
void read_surface(HeightmapData::Surface* cells, InputStream& in, UsedValues& used) {
  constexpr int kPieceCells = 16384;  // 192 KiB: more than the file buffer, so read straight
  constexpr int kLayerBytes = int(sizeof(HeightmapData::Surface)) * HMAP_CELLS;
  static_assert(HMAP_CELLS % kPieceCells == 0);
  if (in.bytesLeft() < kLayerBytes) {
    in.read(cells, kLayerBytes);
    used.add(cells, HMAP_CELLS);
    return;
  }
  for (int first = 0; first < HMAP_CELLS; first += kPieceCells) {
    in.read(cells + first, int(sizeof(HeightmapData::Surface)) * kPieceCells);
    used.add(cells + first, kPieceCells);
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
  UsedValues used;
  read_surface(data.surface, in, used);
  DynArray<int> tiles = read_name_map(in, kMaxTiles, "building tile count", HeightmapRenderer::findBuildingTile);
  DynArray<int> textures =
      read_name_map(in, kMaxTextures, "building texture count", HeightmapRenderer::findBuildingTex);
  if (!used.allKnown(tiles, textures))  // the first failing cell gives the error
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
