// The terrain block's record: its four layers as they are, then the names of
// the building tiles and textures its cells' indices refer to, which a load
// turns into the indices of the running tables.
#include <immintrin.h>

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

constexpr int kRunCells = 16;  // the cells looked at together for a tile
constexpr int kRunVectors = kRunCells * int(sizeof(HeightmapData::Surface)) / 16;

// Whether one of kRunCells cells has a tile, from the run's vectors OR-ed by
// their place in each group of four cells: four cells are 48 bytes, three
// vectors, and every group holds its building words in the same lanes, so the
// tile fields are masked out once. Most of a world's cells have no tile.
bool has_tile(__m128i first, __m128i second, __m128i third) {
  static_assert(sizeof(HeightmapData::Surface) == 12 && offsetof(HeightmapData::Surface, building) == 8);
  static_assert(kRunCells % 4 == 0 && HMAP_CELLS % kRunCells == 0);
  BuildingCell tile;
  tile.tile = 0x7F;
  const int t = int(tile.raw);
  __m128i found = _mm_or_si128(_mm_and_si128(first, _mm_setr_epi32(0, 0, t, 0)),
                               _mm_or_si128(_mm_and_si128(second, _mm_setr_epi32(0, t, 0, 0)),
                                            _mm_and_si128(third, _mm_setr_epi32(t, 0, 0, t))));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(found, _mm_setzero_si128())) != 0xFFFF;
}

// The test on a run of cells in place.
bool any_tile(const HeightmapData::Surface* cells) {
  const auto* p = reinterpret_cast<const __m128i*>(cells);
  __m128i first = _mm_setzero_si128(), second = first, third = first;
  for (int k = 0; k < kRunVectors; k += 3) {
    first = _mm_or_si128(first, _mm_loadu_si128(p + k));
    second = _mm_or_si128(second, _mm_loadu_si128(p + k + 1));
    third = _mm_or_si128(third, _mm_loadu_si128(p + k + 2));
  }
  return has_tile(first, second, third);
}

// The same test with AVX2: a run's 192 bytes are six registers, two groups of
// eight cells whose building words lie in the same lanes of each group.
__attribute__((target("avx2"))) bool any_tile_avx2(const HeightmapData::Surface* cells) {
  const auto* p = reinterpret_cast<const __m256i*>(cells);
  BuildingCell tile;
  tile.tile = 0x7F;
  const int t = int(tile.raw);
  __m256i first = _mm256_or_si256(_mm256_loadu_si256(p), _mm256_loadu_si256(p + 3));
  __m256i second = _mm256_or_si256(_mm256_loadu_si256(p + 1), _mm256_loadu_si256(p + 4));
  __m256i third = _mm256_or_si256(_mm256_loadu_si256(p + 2), _mm256_loadu_si256(p + 5));
  __m256i found = _mm256_or_si256(
      _mm256_and_si256(first, _mm256_setr_epi32(0, 0, t, 0, 0, t, 0, 0)),
      _mm256_or_si256(_mm256_and_si256(second, _mm256_setr_epi32(t, 0, 0, t, 0, 0, t, 0)),
                      _mm256_and_si256(third, _mm256_setr_epi32(0, t, 0, 0, t, 0, 0, t))));
  return !_mm256_testz_si256(found, found);
}

// Copies one run of cells from saved bytes and tells whether one has a tile,
// tested on the vectors on their way.
bool copy_run(HeightmapData::Surface* cells, const uint8_t* saved) {
  const auto* s = reinterpret_cast<const __m128i*>(saved);
  auto* d = reinterpret_cast<__m128i*>(cells);
  __m128i first = _mm_setzero_si128(), second = first, third = first;
  for (int k = 0; k < kRunVectors; k += 3) {
    __m128i a = _mm_loadu_si128(s + k), b = _mm_loadu_si128(s + k + 1), c = _mm_loadu_si128(s + k + 2);
    _mm_storeu_si128(d + k, a);
    _mm_storeu_si128(d + k + 1, b);
    _mm_storeu_si128(d + k + 2, c);
    first = _mm_or_si128(first, a);
    second = _mm_or_si128(second, b);
    third = _mm_or_si128(third, c);
  }
  return has_tile(first, second, third);
}

// The tiles and the textures that the cells with a tile use, gathered in one
// pass over the layer: all cells pass check_cell exactly when all of these
// values do, so only a save that fails needs a second look at every cell.
struct UsedValues {
  uint64_t tiles[2] = {};     // the 7-bit tile field, 0 never set
  uint64_t textures[2] = {};  // top and side textures together

  static void set(uint64_t* bits, uint32_t v) { bits[v >> 6] |= uint64_t(1) << (v & 63); }
  void add(const HeightmapData::Surface& surface) {
    BuildingCell cell(surface.building);
    if (!cell.tile) return;
    set(tiles, cell.tile);
    set(textures, cell.topTexture);
    set(textures, cell.sideTexture);
  }
  void addRun(const HeightmapData::Surface* cells) {
    for (int i = 0; i < kRunCells; i++) add(cells[i]);
  }
  // Only the runs of cells where a tile is found are looked at cell by cell.
  void addLayer(const HeightmapData::Surface* cells) {
    if (terrain_tiles_use_avx2) return addLayerAvx2(cells);
    for (int run = 0; run < HMAP_CELLS; run += kRunCells)
      if (any_tile(cells + run)) addRun(cells + run);
  }
  // Reading the layer back from the cache bounds this pass; wider loads take
  // a fifth off it.
  __attribute__((target("avx2"))) void addLayerAvx2(const HeightmapData::Surface* cells) {
    for (int run = 0; run < HMAP_CELLS; run += kRunCells)
      if (any_tile_avx2(cells + run)) addRun(cells + run);
  }
  // The layer copied from saved bytes in memory, in one pass: each run is
  // tested on its way and, holding a tile, looked at while in the cache.
  void copyLayer(HeightmapData::Surface* cells, const uint8_t* saved) {
    for (int run = 0; run < HMAP_CELLS; run += kRunCells)
      if (copy_run(cells + run, saved + sizeof(HeightmapData::Surface) * run)) addRun(cells + run);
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

// The feature query is made ready first: this initialiser may run before the
// library's own constructor that prepares it.
bool terrain_tiles_use_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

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
  constexpr int kSurfaceBytes = int(sizeof(HeightmapData::Surface)) * HMAP_CELLS;
  if (const uint8_t* saved = in.take(kSurfaceBytes)) {
    used.copyLayer(data.surface, saved);
  } else {
    in.read(data.surface, kSurfaceBytes);
    used.addLayer(data.surface);
  }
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
