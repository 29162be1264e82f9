// The building tiles' loader, their instance records and their draw.
#include "buildingTiles.h"

#include <physfs.h>
#include <strings.h>

#include <cstddef>
#include <cstring>

#include "buildingAtlas.h"
#include "d3d_render.h"
#include "imageFiles.h"
#include "instRender.h"
#include "mesh.h"
#include "misc/qy_fatal.h"
#include "misc/qy_log.h"
#include "misc/qy_time.h"
#include "misc/qy_utils.h"

using namespace HeightmapRenderer;

namespace {

// ext must be four characters, dot included; a name that is nothing but the extension is refused.
bool has_extension(const char* name, const char* ext) {
  size_t n = strlen(name);
  return n > 4 && strcasecmp(name + n - 4, ext) == 0;
}

void add_tile(const char* file) {
  char path[300];
  Mesh* mesh = get_mesh(sformat(path, "btiles/%s", file), true);
  // Drops the four characters of the extension: "wall.r3d" becomes "wall".
  mesh->name.set(file, int(strlen(file)) - 4);
  mesh->textures.clear();
  HouseTileInfo& tile = building_tiles.push();
  tile.mesh = mesh;
  tile.name = mesh->name;
  tile.render = new BuildingInstRender();
  tile.renderMirrored = new BuildingInstRender();
  // Each renderer holds a mesh reference of its own.
  mesh->refcount++;
  tile.render->init(mesh);
  mesh->refcount++;
  tile.renderMirrored->init(mesh);
}

// The first file of a name fixes the size. Pixels start at zero, so a texture with only a colour
// file keeps alpha 0 and one with only an alpha file stays black. The reference points into the
// table, so don't hold it across another push.
BuildingTexture& texture_named(const char* name, int w, int h) {
  int i = findBuildingTex(name);
  if (i >= 0) return building_textures[i];
  BuildingTexture& t = building_textures.push();
  t.name = name;
  t.width = w, t.height = h;
  t.pixels.resize(w * h);
  memset(t.pixels.data, 0, sizeof(uint32_t) * size_t(w * h));
  return t;
}

void add_texture_file(const char* file, int64_t& decodeTicks) {
  char path[300];
  int w = 0, h = 0;
  DynArray<uint32_t> pixels;
  int64_t t0 = get_ref_time();
  bool loaded = load_png(sformat(path, "btiles/%s", file), w, h, pixels);
  // Counted for failed files too, as the time was spent either way.
  decodeTicks += get_ref_time() - t0;
  if (!loaded) {
    debug("error loading building texture %s", file);
    return;
  }
  int n = int(strlen(file)) - 4;
  char suffix = 0;
  if (n + 4 > 6 && file[n - 2] == '@') suffix = file[n - 1], n -= 2;
  TempString<300> name(file, n);
  BuildingTexture& t = texture_named(name, w, h);
  // The merges read as many pixels from the file as the texture holds, so a smaller file would be
  // read past its end.
  if (t.width != w || t.height != h) {
    debug("building texture size mismatch: %s is %dx%d, expected %dx%d", file, w, h, t.width, t.height);
    return;
  }
  // Each merge leaves the other's bytes alone, so the files of one name may come in either order.
  if (suffix == 0) merge_colour_file(t, pixels.data);
  else if (suffix == 'g') merge_alpha_file(t, pixels.data);
  else debug("unknown building texture suffix %c for %s", suffix, file);
}

void enumerate_btiles(int64_t& decodeTicks) {
  char** files = PHYSFS_enumerateFiles("btiles");
  for (char** f = files; f && *f; f++) {
    if (has_extension(*f, ".r3d")) add_tile(*f);
    else if (has_extension(*f, ".png")) add_texture_file(*f, decodeTicks);
  }
  PHYSFS_freeList(files);
}

void upload_atlas(DynArray<uint32_t>& image) {
  building_atlas = create_texture(building_atlas_wd, building_atlas_ht, TEXFMT_A8R8G8B8, ATLAS_LEVELS);
  if (!building_atlas) fatal("Can't create building atlas texture");
  // The renderers borrow the atlas; free_building_tiles takes it back from them before deleting
  // them.
  for (HouseTileInfo& t : building_tiles) t.render->texture = t.renderMirrored->texture = building_atlas;
  int w = building_atlas_wd, h = building_atlas_ht;
  DynArray<uint32_t> half;
  for (int level = 0; level < ATLAS_LEVELS; level++) {
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(lock_texture(building_atlas, pitch, level));
    if (!bits) fatal("Can't lock building atlas texture");
    // Row by row, because the locked texture's pitch can be larger than the image's row.
    for (int y = 0; y < h; y++) memcpy(bits + size_t(y) * size_t(pitch), image.data + size_t(y) * size_t(w), size_t(w) * 4);
    unlock_texture(building_atlas, level);
    if (level + 1 == ATLAS_LEVELS) break;
    half.resize(w / 2 * (h / 2));
    reduce_atlas_level(image.data, w, h, half.data);
    // After the swap, image holds the level to upload next and half becomes scratch space. A
    // 256-pixel side goes through 256, 128, 64, 32 and 16.
    image.swapWith(half);
    w /= 2, h /= 2;
  }
}

// Bit n set when n has an odd number of bits: flips whose parity picks the
// mirrored renderer.
constexpr uint32_t ODD_FLIPS = 0x96;

// Packs x, y, width and height in memory order. Atlas sides stop at 4096, so the values fit in 16
// bits.
uint64_t rect_of(const BuildingTexture& t) {
  const int16_t r[4] = {int16_t(t.atlasX), int16_t(t.atlasY), int16_t(t.width), int16_t(t.height)};
  uint64_t v;
  memcpy(&v, r, sizeof v);
  return v;
}

// Resolved once per load, so that adding a cell is a few table reads; cells
// arrive in no order, so branches would mispredict.
void index_cell_fields() {
  int tiles = building_tiles.size(), textures = building_textures.size();
  for (int k = 0; k < 128; k++) {
    // k is the tile's index plus one: 5 means tile 4. Zero and values past the table fall back to
    // tile 0, so a stale cell still finds a chain while any tile exists.
    int t = k - 1 >= 0 && k - 1 < tiles ? k - 1 : 0;
    for (int flips = 0; flips < 8; flips++) {
      // 0x96 has bits 1, 2, 4 and 7 set: flips 3, two axes, takes the plain renderer and flips 7
      // the mirrored one.
      BuildingInstRender* r =
          !tiles ? nullptr : ODD_FLIPS >> flips & 1 ? building_tiles[t].renderMirrored : building_tiles[t].render;
      // The add path writes into a chain's blocks by the instance pool's size.
      if (r) ASSERT(r->instances.pool->blockSize == INST_BLOCK_SIZE);
      // k = 5 with flips 3 lands at 43. The entries point into the renderers, so this table must
      // be rebuilt whenever those are created or deleted.
      building_cell_chains[k << 3 | flips] = r ? &r->instances : nullptr;
    }
    // Unlike tiles, textures are indexed without an offset; values past the table use texture 0.
    building_texture_rects[k] = textures ? rect_of(building_textures[k < textures ? k : 0]) : 0;
  }
}

void draw_all(BuildingInstRender* HouseTileInfo::*which) {
  for (HouseTileInfo& t : building_tiles) (t.*which)->render(!InstRender::renderShadow);
}

}  // namespace

void load_building_tiles() {
  free_building_tiles();
  // free_building_tiles leaves the texture table filled, so a reload has to empty it here.
  building_textures.clear();
  int64_t decodeTicks = 0;
  enumerate_btiles(decodeTicks);
  int64_t packStart = get_ref_time();
  debug("loaded %d building tile meshes and %d textures", building_tiles.size(), building_textures.size());
  if (building_tiles.size() > MAX_BUILDING_TILES) fatal("Too many building tile meshes");
  if (building_textures.size() > MAX_BUILDING_TEXTURES) fatal("Too many building textures");
  // Large textures go first, while there is open space, and small ones fill the gaps.
  sort_textures_by_area(building_textures);
  if (!pack_growing(building_textures, building_atlas_wd, building_atlas_ht))
    fatal("too many / too large building textures, can't fit them into one atlas");
  debug("packed %d building textures into %dx%d atlas", building_textures.size(), building_atlas_wd, building_atlas_ht);
  // The final order has to be set before index_cell_fields, which stores chains and rectangles by
  // table index. The packed places move with their entries.
  sort_textures_by_name(building_textures);
  sort_tiles_by_name(building_tiles);
  DynArray<uint32_t> image;
  image.resize(building_atlas_wd * building_atlas_ht);
  memset(image.data, 0, sizeof(uint32_t) * size_t(image.size()));
  build_atlas_image(building_textures, image.data, building_atlas_wd);
  upload_atlas(image);
  // Needs the corners as build_atlas_image left them, past the border, as well as both sorted
  // tables.
  index_cell_fields();
  // The atlas's own cost (decoding, packing, mips, upload), without the tile meshes.
  debug("building atlas: %.1f ms (%.1f ms decoding %d textures)",
        1e3 * double(decodeTicks + get_ref_time() - packStart) / double(time_ticks_per_sec()),
        1e3 * double(decodeTicks) / double(time_ticks_per_sec()), building_textures.size());
}

// The atlas goes with the tiles, so a new start-up does not leak one.
void free_building_tiles() {
  for (HouseTileInfo& t : building_tiles) {
    t.render->texture = t.renderMirrored->texture = nullptr;  // not the texture cache's
    delete t.render;
    delete t.renderMirrored;
    free_mesh(t.mesh);
  }
  building_tiles.clear();
  // With no tiles left every chain entry becomes null, so none points into a deleted renderer.
  index_cell_fields();
  if (building_atlas) release_texture(building_atlas);
  building_atlas = nullptr;
}

ChainBuf<uint8_t>* building_cell_chains[1024];
uint64_t building_texture_rects[128];

// Takes the record's space through the chain's own alloc, then fills it with
// write_building_record.
void add_building_instance_in_new_block(uint32_t cell, int x, int z, ChainBuf<uint8_t>* chain) {
  write_building_record(static_cast<uint8_t*>(chain->alloc(sizeof(BuildingInstance))), cell, x, z);
}

namespace HeightmapRenderer {

void renderBuildings() {
  const float c16[4] = {1.0f / 512, 1.0f / 512, 1.0f / 1024, 1.0f / 4096};
  // The atlas size can change with each load, so it is sent on every draw; both passes share these
  // constants.
  const float c17[4] = {float(building_atlas_wd), float(building_atlas_ht), 0, 0};
  set_vs_consts(16, c16, 1);
  set_vs_consts(17, c17, 1);
  draw_all(&HouseTileInfo::render);
  // Mirrored tiles have reversed winding, so they are drawn last under the other cull mode, which
  // is still set on return.
  set_cull_mode(-1);
  draw_all(&HouseTileInfo::renderMirrored);
}

}  // namespace HeightmapRenderer
