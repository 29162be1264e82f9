// Building tiles on the headless device: the loader over "btiles" (order,
// logs, the atlas it uploads), the instance records of building cells, their
// draw, and the terrain's hand-off of building cells with a screenshot.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "appSettings.h"
#include "buildingTiles.h"
#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_tables.h"
#include "dynVB.h"
#include "hmRenderCells.h"
#include "hmRenderState.h"
#include "instRender.h"
#include "mesh.h"
#include "mtask/multiTask.h"
#include "r3dWriter.h"
#include "sceneView.h"
#include "sky.h"
#include "terrainStates.h"
#include "worldRenderFixture.h"

bool write_test_png(const char* path, int w, int h, const uint8_t* rgba);

namespace {

using namespace HeightmapRenderer;

// A flat square over the cell's top at height 0.5 in the tile vertex layout.
R3dMesh tile_mesh() {
  R3dMesh m;
  m.shader = "building.sh";
  m.renderClass = "Building";
  m.elements = {{0, 0, 3, 0, 0}, {12, 0, 3, 1, 0}, {24, 0, 2, 3, 0}, {32, 0, 1, 3, 1}};
  m.stride = 36;
  const float v[4][9] = {{0, 0.5f, 0, 0, 1, 0, 0, 0, 0},
                         {1, 0.5f, 0, 0, 1, 0, 1, 0, 0},
                         {1, 0.5f, 1, 0, 1, 0, 1, 1, 0},
                         {0, 0.5f, 1, 0, 1, 0, 0, 1, 0}};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(v);
  m.vertices.assign(p, p + sizeof v);
  m.indices = {0, 2, 1, 0, 3, 2};
  return m;
}

// w x h pixels 0xAARRGGBB from pixel(x, y), y = 0 the top row of the file.
template <class Pixel>
void write_png(const std::string& name, int w, int h, Pixel pixel) {
  std::vector<uint8_t> rgba(size_t(w * h * 4));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t c = pixel(x, y);
      uint8_t* o = &rgba[size_t((y * w + x) * 4)];
      o[0] = uint8_t(c >> 16), o[1] = uint8_t(c >> 8), o[2] = uint8_t(c), o[3] = uint8_t(c >> 24);
    }
  ASSERT_TRUE(write_test_png((scratch_dir() + "btiles/" + name).c_str(), w, h, rgba.data()));
}

void write_png16(const std::string& name) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2, image.height = 2, image.format = PNG_FORMAT_LINEAR_Y;
  const uint16_t grey[4] = {0, 1000, 20000, 65535};
  ASSERT_TRUE(png_image_write_to_file(&image, (scratch_dir() + "btiles/" + name).c_str(), 0, grey, 0, nullptr));
}

// Level 0 of the atlas at (x, y) of the image as uploaded.
uint32_t atlas_texel(int x, int y) {
  int pitch = 0;
  auto* p = static_cast<const uint8_t*>(lock_texture(building_atlas, pitch, 0));
  uint32_t v = 0;
  if (p) memcpy(&v, p + size_t(y) * size_t(pitch) + size_t(x) * 4, 4);
  unlock_texture(building_atlas, 0);
  return v;
}

std::vector<BuildingInstance> records_of(const InstRender* r) {
  std::vector<BuildingInstance> out;
  for (const ChainBlock* b = r->instances.first; b; b = b->next) {
    const auto* p = reinterpret_cast<const BuildingInstance*>(b->data);
    out.insert(out.end(), p, p + b->used / sizeof(BuildingInstance));
  }
  return out;
}

int queued_tile_instances() {
  int n = 0;
  for (const HouseTileInfo& t : building_tiles) n += int(records_of(t.render).size() + records_of(t.renderMirrored).size());
  return n;
}

class BuildingTilesTest : public WorldRenderTest {
 protected:
  void SetUp() override {
    WorldRenderTest::SetUp();
    std::filesystem::remove_all(scratch_dir() + "btiles");  // the scratch folder outlives a test
    std::filesystem::create_directories(scratch_dir() + "btiles");
    init_common_vb_writer(4, 0x10000);
    start_inst_render();
    clear_test_log();
  }
  void TearDown() override {
    free_building_tiles();
    close_common_vb_writer();
    gfx_quality = 1;
    std::filesystem::remove_all(scratch_dir() + "btiles");
    WorldRenderTest::TearDown();
  }
  // Two tiles, "B" and "a", and the texture files of the loader cases.
  static void writeFolder() {
    write_text_file("btiles/B.r3d", r3d_bytes(tile_mesh()));
    write_text_file("btiles/a.r3d", r3d_bytes(tile_mesh()));
    write_png("roof.png", 32, 16, [](int x, int y) { return 0x7F000000u | (x < 16 ? 0u : 0x400000u) | uint32_t(2 * y) << 8 | 0x40u; });
    write_png("roof@g.png", 8, 8, [](int, int) { return 0xFFFFFFFFu; });  // size mismatch
    write_png("roof@x.png", 32, 16, [](int, int) { return 0xFFFFFFFFu; });
    write_png("wall@g.png", 16, 16, [](int x, int) { return 0xFF000000u | uint32_t(x * 8) * 0x010101u; });
    write_png16("deep.png");
    write_text_file("btiles/junk.png", "not a png");
    write_text_file("btiles/notes.txt", "ignored");
  }
};

TEST_F(BuildingTilesTest, LoaderSortsNamesMergesFilesAndLogs) {
  writeFolder();
  load_building_tiles();
  std::string log = test_log();
  for (const char* line : {"error loading building texture deep.png", "error loading building texture junk.png",
                           "building texture size mismatch: roof@g.png is 8x8, expected 32x16",
                           "unknown building texture suffix x for roof@x.png",
                           "loaded 2 building tile meshes and 2 textures",
                           "packed 2 building textures into 256x256 atlas"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  ASSERT_EQ(building_tiles.size(), 2);
  EXPECT_STREQ(building_tiles[0].name.ptr(), "a");
  EXPECT_STREQ(building_tiles[1].name.ptr(), "B");
  EXPECT_EQ(findBuildingTile("a"), 0);
  EXPECT_EQ(findBuildingTile("B"), 1);
  EXPECT_EQ(findBuildingTile("A"), -1);
  EXPECT_EQ(findBuildingTile("b.r3d"), -1);
  for (const HouseTileInfo& t : building_tiles) {
    EXPECT_TRUE(t.mesh->textures.empty());
    EXPECT_EQ(t.render->texture, building_atlas);
    EXPECT_EQ(t.renderMirrored->texture, building_atlas);
    EXPECT_EQ(t.render->mesh, t.mesh);
  }
  ASSERT_EQ(building_textures.size(), 2);
  EXPECT_EQ(findBuildingTex("roof"), 0);
  EXPECT_EQ(findBuildingTex("wall"), 1);
  EXPECT_EQ(findBuildingTex("wall@g"), -1);
  EXPECT_EQ(building_atlas_wd, 256);
  EXPECT_EQ(building_atlas_ht, 256);
  ASSERT_NE(building_atlas, nullptr);
  EXPECT_EQ(get_texture_format(building_atlas), TEXFMT_A8R8G8B8);

  // roof (the larger) packed first at the origin; wall beside it.
  const BuildingTexture &roof = building_textures[0], &wall = building_textures[1];
  EXPECT_EQ(roof.atlasX, 16);
  EXPECT_EQ(roof.atlasY, 16);
  EXPECT_EQ(wall.atlasX, 32 + 32 + 16);
  EXPECT_EQ(wall.atlasY, 16);
  // Colour only: alpha 0; rows bottom first, so image row 0 is the file's last row.
  EXPECT_EQ(atlas_texel(roof.atlasX + 5, roof.atlasY), 0x00001E40u);
  EXPECT_EQ(atlas_texel(roof.atlasX + 31, roof.atlasY + 15), 0x00400040u);
  // Alpha only: the grey, colour 0, and a wrapped border (16 x 16).
  EXPECT_EQ(atlas_texel(wall.atlasX + 3, wall.atlasY + 7), 0x18000000u);
  EXPECT_EQ(atlas_texel(wall.atlasX - 1, wall.atlasY), 0x78000000u);
  EXPECT_EQ(atlas_texel(wall.atlasX + 16, wall.atlasY + 16), 0x00000000u);
  EXPECT_EQ(roof.averageColour.u, 0x00200F40u);
  EXPECT_EQ(wall.averageColour.u, 0x3C000000u);
  EXPECT_TRUE(roof.pixels.empty());
}

TEST_F(BuildingTilesTest, FourThousandEightyPixelsDoNotFit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = image.height = 4080, image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> grey(size_t(4080 * 4080), 0);
  ASSERT_TRUE(png_image_write_to_file(&image, (scratch_dir() + "btiles/huge.png").c_str(), 0, grey.data(), 0, nullptr));
  EXPECT_EXIT(load_building_tiles(), ::testing::ExitedWithCode(100),
              "too many / too large building textures, can't fit them into one atlas");
}

TEST_F(BuildingTilesTest, NoTexturesKeepTheSmallestAtlas) {
  write_text_file("btiles/block.r3d", r3d_bytes(tile_mesh()));
  load_building_tiles();
  EXPECT_EQ(building_tiles.size(), 1);
  EXPECT_EQ(building_textures.size(), 0);
  EXPECT_EQ(building_atlas_wd, 256);
  EXPECT_EQ(building_atlas_ht, 256);
  // With no textures the rectangles are zero.
  add_building_instance(1 << 3 | 5 << 10 | 6 << 17, 3, 4);
  std::vector<BuildingInstance> r = records_of(building_tiles[0].render);
  ASSERT_EQ(r.size(), 1u);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(r[0].top[k], 0);
    EXPECT_EQ(r[0].side[k], 0);
  }
  // With no tiles nothing is queued, whatever the cell says: more records
  // than a block holds take no block from the pool.
  free_building_tiles();
  const ChainBlock* freeHead = inst_lod_params.pool.freeList;
  ASSERT_NE(freeHead, nullptr);
  for (int i = 0; i < 400; i++) add_building_instance(uint32_t(i % 128) << 3 | uint32_t(i % 8), i, 1);
  EXPECT_EQ(building_tiles.size(), 0);
  EXPECT_EQ(inst_lod_params.pool.freeList, freeHead);
}

TEST_F(BuildingTilesTest, CellWordChoosesRendererColourAndRectangles) {
  writeFolder();
  load_building_tiles();
  const BuildingTexture &roof = building_textures[0], &wall = building_textures[1];
  const struct {
    uint32_t cell;
    int tile;
    bool mirrored;
    uint32_t colour;
    const BuildingTexture *top, *side;
  } cases[] = {
      {0u | 1 << 3 | 1 << 10, 0, false, 0x000000, &wall, &roof},
      {3u | 2 << 3 | 1 << 17, 1, false, 0x0000FFFF, &roof, &wall},
      {6u | 1 << 3, 0, false, 0x00FFFF00, &roof, &roof},
      {1u | 2 << 3, 1, true, 0x000000FF, &roof, &roof},
      {4u | 2 << 3, 1, true, 0x00FF0000, &roof, &roof},
      {7u | 1 << 3 | 1 << 10 | 1 << 17, 0, true, 0x00FFFFFF, &wall, &wall},
      // Out of range: tile 126 and textures 2 and 127 mean 0.
      {0u | 127 << 3 | 2 << 10 | 127 << 17, 0, false, 0, &roof, &roof},
  };
  for (const auto& c : cases) {
    for (HouseTileInfo& t : building_tiles) t.render->instances.clear(), t.renderMirrored->instances.clear();
    add_building_instance(c.cell, -3, 515);
    EXPECT_EQ(queued_tile_instances(), 1) << c.cell;
    const HouseTileInfo& t = building_tiles[c.tile];
    std::vector<BuildingInstance> r = records_of(c.mirrored ? t.renderMirrored : t.render);
    ASSERT_EQ(r.size(), 1u) << c.cell;
    EXPECT_EQ(r[0].x, -3);
    EXPECT_EQ(r[0].z, 515);
    EXPECT_EQ(r[0].flips, c.colour) << c.cell;
    const int16_t top[4] = {int16_t(c.top->atlasX), int16_t(c.top->atlasY), int16_t(c.top->width),
                            int16_t(c.top->height)};
    const int16_t side[4] = {int16_t(c.side->atlasX), int16_t(c.side->atlasY), int16_t(c.side->width),
                             int16_t(c.side->height)};
    EXPECT_EQ(memcmp(r[0].top, top, sizeof top), 0) << c.cell;
    EXPECT_EQ(memcmp(r[0].side, side, sizeof side), 0) << c.cell;
  }
  (void)roof, (void)wall;
}

// Records fill a block exactly (4080 bytes hold 170) before the next one starts.
TEST_F(BuildingTilesTest, RecordsFillEachBlockAndGoOnInTheNext) {
  writeFolder();
  load_building_tiles();
  constexpr int kPerBlock = INST_BLOCK_SIZE / int(sizeof(BuildingInstance));
  for (int n : {kPerBlock - 1, kPerBlock, kPerBlock + 1, 2 * kPerBlock + 1}) {
    const InstRender* r = building_tiles[0].render;
    building_tiles[0].render->instances.clear();
    for (int i = 0; i < n; i++) add_building_instance(1u << 3, i, 0);
    int blocks = 0;
    for (const ChainBlock* b = r->instances.first; b; b = b->next, blocks++)
      EXPECT_LE(b->used, b->size) << n;
    EXPECT_EQ(blocks, (n + kPerBlock - 1) / kPerBlock) << n;
    std::vector<BuildingInstance> recs = records_of(r);
    ASSERT_EQ(int(recs.size()), n);
    for (int i = 0; i < n; i++) ASSERT_EQ(recs[size_t(i)].x, i) << n;
  }
}

TEST_F(BuildingTilesTest, ShadowPassKeepsTheInstancesForTheScenePass) {
  writeFolder();
  load_building_tiles();
  add_building_instance(1 << 3, 10, 10);
  add_building_instance(1 << 3 | 1, 11, 10);
  renderFrame([] {
    InstRender::renderShadow = true;
    renderBuildings();
    InstRender::renderShadow = false;
  });
  EXPECT_EQ(queued_tile_instances(), 2);
  renderFrame([] { renderBuildings(); });
  EXPECT_EQ(queued_tile_instances(), 0);
}

// The fixture terrain seen from straight above one of its building cells:
// every building cell of the near square and the far disc becomes one tile
// instance, and none of the others.
TEST_F(BuildingTilesTest, TerrainHandsBuildingCellsToTheTiles) {
  for (const auto& e : std::filesystem::directory_iterator(std::string(WORLD_DATA_DIR) + "btiles"))
    write_text_file("btiles/" + e.path().filename().string(), read_binary_file(e.path().string()));
  main_thread_id = std::thread::id();
  init_multi_task(2);
  init_sky();
  gfx_quality = 0;
  {
    TerrainStates states(11);
    HeightmapRenderer::init();
    EXPECT_EQ(building_tiles.size(), 7);
    int bx = -1, bz = -1;
    for (int i = 0; i < HMAP_CELLS && bx < 0; i++)
      if (states.newer()->surface[i].cell() & BUILDING_TILE_MASK) bx = i & 511, bz = i >> 9;
    ASSERT_GE(bx, 0);
    setCamera(make_vec4(float(bx), 200, float(bz), 1), make_vec4(0, -1, 0, 0));
    int expected = 0;
    for (int r = 0; r < HMR_WINDOW; r++)
      for (int c = 0; c < HMR_WINDOW; c++) {
        int x = bx - 128 + c, z = bz - 128 + r;
        if (!(states.newer()->surface[hmap_index(x, z)].cell() & BUILDING_TILE_MASK)) continue;
        bool near = r >= 95 && r <= 158 && c >= 95 && c <= 158;
        bool disc = r < 255 && c < 255 && (2 * r - 255) * (2 * r - 255) + (2 * c - 255) * (2 * c - 255) <= 67600;
        expected += near || disc;
      }
    static const EarthseaData *older, *newer;
    older = states.older(), newer = states.newer();
    renderFrame([] { prepareBlocks(older, newer, 0.05f, cur_proj_tm); });
    EXPECT_GE(expected, 1);
    EXPECT_EQ(queued_tile_instances(), expected);
    HeightmapRenderer::close();
  }
  close_sky();
  close_multi_task();
  main_thread_id = std::this_thread::get_id();
}

constexpr int TILES_SHOT_W = 320, TILES_SHOT_H = 180;
Texture* shot_target = nullptr;
bool with_tiles = false;

// The sample tiles copied into the scratch folder, a shot-sized device, the
// task system and the sky: what a picture of land and tiles needs.
bool open_sample_scene() {
  for (const auto& e : std::filesystem::directory_iterator(std::string(WORLD_DATA_DIR) + "btiles"))
    write_text_file("btiles/" + e.path().filename().string(), read_binary_file(e.path().string()));
  if (!resize_d3d(TILES_SHOT_W, TILES_SHOT_H, false, true)) return false;
  main_thread_id = std::thread::id();
  init_multi_task(2);
  init_sky();
  return true;
}

void close_sample_scene() {
  close_sky();
  close_multi_task();
  main_thread_id = std::this_thread::get_id();
}

// The camera at eye looking along forward, its projection set for the shot's
// aspect instead of the fixture device's.
void aim_shot(__m128 eye, __m128 forward) {
  WorldRenderTest::setCamera(eye, forward);
  cur_proj_tm.r[0] = make_vec4(gety(cur_proj_tm[1]) * float(TILES_SHOT_H) / float(TILES_SHOT_W), 0, 0, 0);
  cur_glob_tm = cur_view_tm * cur_proj_tm;
}

void draw_village() {
  set_render_target(shot_target, 0, true);
  clear_view(D3dColor(0xFF203040));
  set_zenable(true);
  set_zwrite(true);
  set_cull_mode(0);
  set_world_constants(false);
  render(0);
  if (with_tiles) {
    start_inst_render();
    set_texture(257, curHmapTex);
    renderBuildings();
    end_inst_render();
    set_cull_mode(0);
  }
}

// A village of the sample tiles on flat ground at low quality, saved as a
// picture: every cell in view becomes a tile, and the tiles stand where the
// land showed before.
struct VillageShot {
  std::vector<uint32_t> bare, village;  // the land alone, then with the tiles
  int queued = 0;                       // the tile instances the terrain handed on
  int left = 0;                         // those still queued after the tiles' draw
};

// The village at low quality under each of the suns (normalised): every
// other cell of an 8 x 8 square a tile of the sample, on flat land.
std::vector<VillageShot> shoot_village(WorldRenderTest& test, std::initializer_list<__m128> suns) {
  gfx_quality = 0;
  std::vector<VillageShot> shots;
  HmCells ground;
  for (int i = 0; i < HMAP_CELLS; i++) ground.es->hmap[i] = 1, ground.es->surface[i].color = 0xFF608040;
  for (int z = 100; z < 108; z++)
    for (int x = 100; x < 108; x++)
      if ((x + z) % 3 != 0)
        ground.es->surface[hmap_index(x, z)].building = uint32_t(x % 8) | uint32_t(1 + (x + z) % 5) << 3 |
                                                        uint32_t((3 * x + z) % 7) << 10 | uint32_t((x + 2 * z) % 7) << 17;
  HeightmapRenderer::init();
  aim_shot(make_vec4(99, 4.5f, 95, 1), normalize3(make_vec4(0.5f, -0.45f, 1, 0)));
  shot_target = create_render_target(TILES_SHOT_W, TILES_SHOT_H, TEXFMT_A8R8G8B8);
  static const EarthseaData* es;
  es = ground.es.get();
  for (__m128 sun : suns) {
    set_sun_dir(normalize3(sun), false);
    interpolate_sky(1);
    VillageShot shot;
    test.renderFrame([] { prepareBlocks(es, es, 0.05f, cur_proj_tm); });
    shot.queued = queued_tile_instances();
    with_tiles = false;
    test.renderFrame(draw_village);
    shot.bare = WorldRenderTest::readTarget(shot_target);
    with_tiles = true;
    test.renderFrame(draw_village);
    shot.village = WorldRenderTest::readTarget(shot_target);
    shot.left = queued_tile_instances();
    shots.push_back(shot);
  }
  release_texture(shot_target);
  HeightmapRenderer::close();
  return shots;
}

const __m128 VILLAGE_SUN = make_vec4(0.5f, 0.7f, 0.3f, 0);

TEST_F(BuildingTilesTest, VillageOnTheTerrain) {
  ASSERT_TRUE(open_sample_scene());
  VillageShot shot = shoot_village(*this, {VILLAGE_SUN})[0];
  EXPECT_EQ(shot.queued, 42);
  EXPECT_EQ(shot.left, 0);
  savePng("terrain_buildings.png", shot.village, TILES_SHOT_W, TILES_SHOT_H);
  int changed = 0;
  for (size_t i = 0; i < shot.village.size(); i++) changed += !near_argb(shot.village[i], shot.bare[i], 8);
  EXPECT_GT(changed, TILES_SHOT_W * TILES_SHOT_H / 20);
  close_sample_scene();
}

float mean_of(const std::vector<uint32_t>& image, const std::vector<bool>& in) {
  double sum = 0;
  int n = 0;
  for (size_t i = 0; i < image.size(); i++)
    if (in[i]) sum += channel(image[i], 16) + channel(image[i], 8) + channel(image[i], 0), n++;
  return n ? float(sum / n) : 0;
}

// By night the tiles take the change of light the land around them takes:
// lit by a fixed share of the sun's facing, they stood by night as bright as
// by day on the dark land. The sun straight below, the moon stands where it
// stood, a little lower, so that every face keeps its share of the light.
TEST_F(BuildingTilesTest, AtNightTheTilesDarkenAsTheLandDoes) {
  ASSERT_TRUE(open_sample_scene());
  std::vector<VillageShot> shots = shoot_village(*this, {VILLAGE_SUN, -VILLAGE_SUN});
  close_sample_scene();
  const VillageShot &day = shots[0], &night = shots[1];
  savePng("terrain_buildings_night.png", night.village, TILES_SHOT_W, TILES_SHOT_H);
  ASSERT_EQ(day.village.size(), night.village.size());
  std::vector<bool> tiles(day.village.size()), land(day.village.size());
  for (size_t i = 0; i < tiles.size(); i++) {
    tiles[i] = !near_argb(day.village[i], day.bare[i], 8);
    land[i] = !tiles[i] && day.bare[i] != 0xFF203040u;
  }
  ASSERT_GT(std::count(tiles.begin(), tiles.end(), true), TILES_SHOT_W * TILES_SHOT_H / 20);
  ASSERT_GT(std::count(land.begin(), land.end(), true), TILES_SHOT_W * TILES_SHOT_H / 20);
  float landChange = mean_of(night.village, land) / std::max(mean_of(day.village, land), 1.0f);
  float tileChange = mean_of(night.village, tiles) / std::max(mean_of(day.village, tiles), 1.0f);
  EXPECT_NEAR(tileChange, landChange, landChange * 0.3f) << "the tiles' brightness at night against by day, "
                                                         << "beside the land's";
}

constexpr uint32_t NOTHING = 0xFFFF00FF;  // neither land nor tile draws it

void draw_tiles_on_slope() {
  set_render_target(shot_target, 0, true);
  clear_view(D3dColor(NOTHING));
  set_zenable(true);
  set_zwrite(true);
  set_cull_mode(0);
  set_world_constants(false);
  render(0);
  start_inst_render();
  set_texture(257, curHmapTex);
  renderBuildings();
  end_inst_render();
  set_cull_mode(0);
}

// A building cell is not land: whatever part of it a sample tile leaves
// open, and the step down from the level tile to the land falling away beside
// it, would show what lies behind the ground. Seen from down the slope, every
// tile kind leaves none of it.
TEST_F(BuildingTilesTest, TilesOnASlopeLeaveNoHoleInTheGround) {
  ASSERT_TRUE(open_sample_scene());
  gfx_quality = 0;
  {
    // Falling 0.6 a cell towards +z: a tile stands at the height of its -z edge.
    auto height = [](int z) { return 0.6f * float(511 - z); };
    HmCells ground;
    for (int i = 0; i < HMAP_CELLS; i++) ground.es->hmap[i] = height(i >> 9), ground.es->surface[i].color = 0xFF608040;
    for (int j = 0; j < 4; j++)  // each tile alone among land cells
      for (int i = 0; i < 4; i++)
        ground.es->surface[hmap_index(100 + 2 * i, 100 + 2 * j)].building = uint32_t(1 + (i + 4 * j) % 7) << 3;
    HeightmapRenderer::init();
    ASSERT_EQ(building_tiles.size(), 7);
    struct View {
      const char *what, *png;
      __m128 eye, forward;
    } views[] = {
        {"from overhead", "tiles_on_slope_above.png", make_vec4(103.5f, height(103) + 12, 103.5f, 1),
         make_vec4(0, -1, 0, 0)},
        {"from down the slope", "tiles_on_slope.png", make_vec4(101, height(113) + 9, 113, 1),
         make_vec4(3, height(103) - height(113) - 9, -10, 0)},
    };
    shot_target = create_render_target(TILES_SHOT_W, TILES_SHOT_H, TEXFMT_A8R8G8B8);
    for (const View& v : views) {
      aim_shot(v.eye, normalize3(v.forward));
      static const EarthseaData* es;
      es = ground.es.get();
      renderFrame([] { prepareBlocks(es, es, 0.05f, cur_proj_tm); });
      renderFrame(draw_tiles_on_slope);
      std::vector<uint32_t> pixels = readTarget(shot_target);
      savePng(v.png, pixels, TILES_SHOT_W, TILES_SHOT_H);
      int holes = 0;  // round the tiles, in the middle of the view
      for (int y = TILES_SHOT_H / 8; y < TILES_SHOT_H; y++)
        for (int x = TILES_SHOT_W / 4; x < TILES_SHOT_W * 3 / 4; x++)
          holes += pixels[size_t(y * TILES_SHOT_W + x)] == NOTHING;
      EXPECT_EQ(holes, 0) << v.what;
    }
    release_texture(shot_target);
    HeightmapRenderer::close();
  }
  close_sample_scene();
}

}  // namespace
