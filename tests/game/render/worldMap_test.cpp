// The world map on the headless device: the water layer's texels, buildings
// in their top texture's average colour (also past one writer buffer), the
// light pass reading the newest maps, the redraw only when refreshed after a
// terrain change, and a picture of the fixture's map.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "appSettings.h"
#include "buildingTiles.h"
#include "d3d_tables.h"
#include "dynVB.h"
#include "hmRenderCells.h"
#include "hmRenderState.h"
#include "hmRenderTexels.h"
#include "misc/qy_half.h"
#include "mtask/multiTask.h"
#include "sceneView.h"
#include "sky.h"
#include "terrainStates.h"
#include "worldMap.h"
#include "worldRenderFixture.h"

bool write_test_png(const char* path, int w, int h, const uint8_t* rgba);

namespace {

using namespace HeightmapRenderer;

constexpr uint32_t GROUND = 0xFF608040;
constexpr uint32_t RED_TEXTURE = 0xFFC02010, BLUE_TEXTURE = 0xFF1030E0;

// Flat ground, one colour, no fluid; sloped along x when `slope` is not 0.
struct Ground : HmCells {
  explicit Ground(float slope = 0) {
    for (int z = 0; z < HMAP_SIZE; z++)
      for (int x = 0; x < HMAP_SIZE; x++) land(x, z) = 1 + slope * float(x), es->surface[hmap_index(x, z)].color = GROUND;
  }
  void building(int x, int z, int topTexture) {
    es->surface[hmap_index(x, z)].building = 1u << 3 | uint32_t(topTexture) << 10;
  }
};

void write_solid_png(const char* name, uint32_t argb) {
  std::vector<uint8_t> rgba(16 * 16 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4)
    rgba[i] = uint8_t(argb >> 16), rgba[i + 1] = uint8_t(argb >> 8), rgba[i + 2] = uint8_t(argb), rgba[i + 3] = 255;
  ASSERT_TRUE(write_test_png((scratch_dir() + "btiles/" + name).c_str(), 16, 16, rgba.data()));
}

class WorldMapTest : public WorldRenderTest {
 protected:
  void SetUp() override {
    WorldRenderTest::SetUp();
    main_thread_id = std::thread::id();
    init_multi_task(2);
    init_sky();
    set_sun_dir(make_vec4(0, 1, 0, 0), false);
    interpolate_sky(1);
    // 100 map buildings a buffer, so a row of 300 takes several draws.
    init_common_vb_writer(4, 100 * int(sizeof(MapBuildingInstance)));
    std::filesystem::remove_all(scratch_dir() + "btiles");  // the scratch folder outlives a test
    std::filesystem::create_directories(scratch_dir() + "btiles");
  }
  void TearDown() override {
    HeightmapRenderer::close();
    close_common_vb_writer();
    close_sky();
    close_multi_task();
    main_thread_id = std::this_thread::get_id();
    gfx_quality = 1;
    std::filesystem::remove_all(scratch_dir() + "btiles");
    WorldRenderTest::TearDown();
  }
  void prepareWith(const Ground& g) {
    static const EarthseaData* es;
    es = g.es.get();
    invalidate();
    renderFrame([] {
      prepareBlocks(es, es, 0.05f, cur_proj_tm);
      refreshMapTex(es->surface);
    });
  }
  static uint32_t mapPixel(const std::vector<uint32_t>& map, int x, int y) { return map[size_t(y) * 1024 + x]; }
};

TEST(WorldMapTexels, WaterLayerHoldsAQuarterDepthAndTheFoam) {
  HmCells cells;
  const struct {
    int depth;  // raw, 1/8192 height units
    uint32_t foam;
    uint16_t r, g;
  } cases[] = {
      {8192, 0, 0x3400, 0x0000},        // 1 unit of water: 0.25
      {-16384, 255, 0xB800, 0x3C00},    // 2 units of lava: -0.5; full foam 1
      {1, 51, 0x0200, 0x3266},          // 2^-15 is a subnormal half; 51 / 255 = 0.2
      {(1 << 23) - 1, 0, 0x5C00, 0},    // the largest depth, 256 after rounding
      {0, 128, 0, 0x3804},              // 128 / 255 = 0.50196
  };
  for (int i = 0; i < 5; i++) {
    cells.water(i, 3).setDepth(cases[i].depth);
    cells.water(i, 3).setFoam(cases[i].foam);
  }
  std::vector<uint32_t> texels(HMAP_CELLS, 0u);
  fill_map_water_texels(reinterpret_cast<uint8_t*>(texels.data()), HMAP_SIZE * 4, cells.es->water);
  for (int i = 0; i < 5; i++) {
    uint32_t t = texels[size_t(3 * HMAP_SIZE + i)];
    EXPECT_EQ(t & 0xFFFF, cases[i].r) << i;
    EXPECT_EQ(t >> 16, cases[i].g) << i;
  }
  EXPECT_EQ(texels[0], 0u);
}

// Buildings show their top texture's average colour on 2 x 2 map pixels (an
// index out of range shows texture 0's), all of a row longer than one writer
// buffer; a world whose ground was sloped in the previous update gives way to
// the flat one at once: the light pass reads the newest normal or aperture map.
TEST_F(WorldMapTest, BuildingsInTheirTopColourUnderTheNewestLight) {
  write_solid_png("blue.png", BLUE_TEXTURE);
  write_solid_png("red.png", RED_TEXTURE);
  for (int quality : {0, 1}) {
    gfx_quality = quality;
    HeightmapRenderer::init();
    ASSERT_EQ(findBuildingTex("blue"), 0);
    ASSERT_EQ(findBuildingTex("red"), 1);
    Ground sloped(2.0f), flat;
    flat.building(10, 20, 1);
    flat.building(30, 40, 77);
    for (int x = 0; x < 300; x++) flat.building(x, 100, 1);
    prepareWith(sloped);
    std::vector<uint32_t> dark = readTarget(mapTex);
    prepareWith(flat);
    std::vector<uint32_t> map = readTarget(mapTex);
    ASSERT_EQ(map.size(), size_t(1024 * 1024));
    const struct {
      int x, z;
      uint32_t colour;
    } cells[] = {{10, 20, RED_TEXTURE}, {30, 40, BLUE_TEXTURE}, {0, 100, RED_TEXTURE}, {299, 100, RED_TEXTURE}};
    for (const auto& c : cells)
      for (int k = 0; k < 4; k++)
        EXPECT_TRUE(near_argb(mapPixel(map, 2 * c.x + (k & 1), 2 * c.z + (k >> 1)), c.colour, 1))
            << quality << " cell " << c.x << "," << c.z << " " << std::hex << mapPixel(map, 2 * c.x + (k & 1), 2 * c.z + (k >> 1));
    int row = 0;
    for (int x = 0; x < 300; x++) row += near_argb(mapPixel(map, 2 * x + 1, 201), RED_TEXTURE, 1);
    EXPECT_EQ(row, 300) << quality;
    uint32_t beside = mapPixel(map, 19, 40), ground = mapPixel(map, 200, 300);
    EXPECT_FALSE(near_argb(beside, RED_TEXTURE, 40)) << quality;
    EXPECT_FALSE(near_argb(ground, RED_TEXTURE, 40)) << quality;
    // The sloped world's ground was darker than the flat one's.
    EXPECT_LT(channel(mapPixel(dark, 200, 300), 8) + 8, channel(ground, 8)) << quality << std::hex << " "
                                                                            << mapPixel(dark, 200, 300);
  }
}

// A terrain refresh only marks the map stale: it keeps the picture it had
// until it is refreshed for showing, which redraws it once from the surface
// given then.
TEST_F(WorldMapTest, RedrawnOnlyWhenRefreshedAfterTheTerrainChanged) {
  write_solid_png("red.png", RED_TEXTURE);
  gfx_quality = 0;
  HeightmapRenderer::init();
  ASSERT_EQ(findBuildingTex("red"), 0);
  Ground bare, built;
  built.building(10, 20, 0);
  static const EarthseaData *shown, *next;
  shown = bare.es.get(), next = built.es.get();
  invalidate();
  static bool drew[3];
  renderFrame([] {
    prepareBlocks(shown, shown, 0.05f, cur_proj_tm);
    drew[0] = refreshMapTex(shown->surface);
    drew[1] = refreshMapTex(shown->surface);
  });
  EXPECT_TRUE(drew[0]);
  EXPECT_FALSE(drew[1]);
  uint32_t before = mapPixel(readTarget(mapTex), 20, 40);
  EXPECT_FALSE(near_argb(before, RED_TEXTURE, 40)) << std::hex << before;
  invalidate();
  renderFrame([] { prepareBlocks(next, next, 0.05f, cur_proj_tm); });
  EXPECT_EQ(mapPixel(readTarget(mapTex), 20, 40), before) << "drawn without a refresh";
  renderFrame([] { drew[2] = refreshMapTex(next->surface); });
  EXPECT_TRUE(drew[2]);
  uint32_t after = mapPixel(readTarget(mapTex), 20, 40);
  EXPECT_TRUE(near_argb(after, RED_TEXTURE, 1)) << std::hex << after;
}

TEST_F(WorldMapTest, WaterLayerUploadedAndBlendedOver) {
  gfx_quality = 0;
  HeightmapRenderer::init();
  Ground g;
  g.water(50, 60).setDepth(2 * 8192);
  g.water(51, 60).setDepth(-8192);
  prepareWith(g);
  int pitch = 0;
  auto* p = static_cast<const uint8_t*>(lock_texture(mapWaterTex, pitch, 0));
  ASSERT_NE(p, nullptr);
  uint32_t water = 0, lava = 0;
  memcpy(&water, p + size_t(60) * pitch + 50 * 4, 4);
  memcpy(&lava, p + size_t(60) * pitch + 51 * 4, 4);
  unlock_texture(mapWaterTex, 0);
  EXPECT_EQ(water, 0x3800u);  // 0.5
  EXPECT_EQ(lava, 0xB400u);   // -0.25
  std::vector<uint32_t> map = readTarget(mapTex);
  uint32_t w = mapPixel(map, 100, 120), l = mapPixel(map, 102, 120), ground = mapPixel(map, 200, 300);
  EXPECT_GT(channel(w, 0), channel(w, 16)) << std::hex << w;
  EXPECT_GT(channel(l, 16), channel(l, 0)) << std::hex << l;
  EXPECT_NE(w, ground);
}

TEST_F(WorldMapTest, PictureOfTheFixture) {
  for (const auto& e : std::filesystem::directory_iterator(std::string(WORLD_DATA_DIR) + "btiles"))
    write_text_file("btiles/" + e.path().filename().string(), read_binary_file(e.path().string()));
  gfx_quality = 1;
  HeightmapRenderer::init();
  set_sun_dir(normalize3(make_vec4(0.6f, 0.55f, -0.4f, 0)), false);
  interpolate_sky(1);
  TerrainStates states(11);
  static const EarthseaData *older, *newer;
  older = states.older(), newer = states.newer();
  renderFrame([] {
    prepareBlocks(older, newer, 0.05f, cur_proj_tm);
    refreshMapTex(newer->surface);
  });
  std::vector<uint32_t> map = readTarget(mapTex);
  savePng("world_map.png", map, 1024, 1024);
  std::vector<uint32_t> v = map;
  std::sort(v.begin(), v.end());
  EXPECT_GT(std::unique(v.begin(), v.end()) - v.begin(), 1000);
  int watery = 0;
  for (uint32_t p : map) watery += channel(p, 0) > channel(p, 16) + 20;
  EXPECT_GT(watery, 1000);
}

}  // namespace
