// The terrain renderer on the headless device: its resources, the upload and
// blend of the maps, the derived maps, the draws read back, and screenshots
// of the fixture terrain.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "appSettings.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "dynVB.h"
#include "hmRenderCells.h"
#include "hmRenderState.h"
#include "hmRenderTexels.h"
#include "misc/qy_half.h"
#include "misc/qy_random.h"
#include "mtask/multiTask.h"
#include "sceneView.h"
#include "sky.h"
#include "terrainStates.h"
#include "worldRenderFixture.h"

namespace {

using namespace HeightmapRenderer;

// The expected low-quality colour of flat ground, from the include itself;
// flat ground looks from afar as it does near.
const char expect_shader[] = R"(
#include "terrain.hlsli"
#ifdef PSH
float4 albedo : register(c20);
float4 to_camera : register(c21);  // w: fog on
#endif
struct V { float4 pos : POSITION; };
#ifdef VSH
V vsh(float3 p : POSITION) { V o; o.pos = float4(p.xy, 0.5, 1); return o; }
#endif
#ifdef PSH
float4 psh(V i) : COLOR0 {
  float3 c = albedo.rgb * sun_lighting(float3(0, 1, 0), 1.0);
  return float4(low_quality_colour(c, c, to_camera.xyz, to_camera.w), 1);
}
#endif
)";

// Raw texels of a render target, top row first, `bytes` per texel.
std::vector<uint8_t> read_texels(Texture* t, int bytes) {
  int w = get_texture_width(t), h = get_texture_height(t), pitch = 0;
  std::vector<uint8_t> out(size_t(w) * h * bytes);
  uint8_t* p = static_cast<uint8_t*>(read_render_target(t, pitch));
  if (!p) return {};
  for (int y = 0; y < h; y++) memcpy(&out[size_t(y) * w * bytes], p + size_t(y) * pitch, size_t(w) * bytes);
  end_read_render_target(t);
  return out;
}

float r32f_at(const std::vector<uint8_t>& texels, int x, int z) {
  float v;
  memcpy(&v, &texels[(size_t(z) * HMR_TEX_SIZE + x) * 4], 4);
  return v;
}

uint32_t word_at(const std::vector<uint8_t>& texels, int width, int x, int y) {
  uint32_t v;
  memcpy(&v, &texels[(size_t(y) * width + x) * 4], 4);
  return v;
}

// Texel (x, z) of a locked upload texture.
template <class T>
T upload_texel(Texture* t, int x, int z) {
  int pitch = 0;
  uint8_t* p = static_cast<uint8_t*>(lock_texture(t, pitch, 0));
  T v{};
  if (!p) return v;  // nor unlock a lock held elsewhere
  memcpy(&v, p + size_t(z) * pitch + x * sizeof(T), sizeof(T));
  unlock_texture(t, 0);
  return v;
}

// A terrain block on the heap, flat at height 1 with one ground colour.
struct FlatBlock : HmCells {
  explicit FlatBlock(float height = 1, uint32_t colour = 0xFF608040) {
    for (int i = 0; i < HMAP_CELLS; i++) es->hmap[i] = height, es->surface[i].color = colour;
  }
};

constexpr int SHOT_W = 320, SHOT_H = 180;

class HmRenderTest : public WorldRenderTest {
 protected:
  void SetUp() override {
    WorldRenderTest::SetUp();
    write_text_file("testExpect.sh", expect_shader);
    main_thread_id = std::thread::id();  // the device fixture names this thread; the task system does it again
    init_multi_task(2);
    init_common_vb_writer(4, 0x10000);  // the world map's buildings
    gfx_quality = 0;
    init_sky();
    setSun(make_vec4(0, 1, 0, 0));
  }
  void TearDown() override {
    HeightmapRenderer::close();
    release_texture(scene_color_tex);
    scene_color_tex = nullptr;
    close_sky();
    close_common_vb_writer();
    close_multi_task();
    main_thread_id = std::this_thread::get_id();
    gfx_quality = 1;
    WorldRenderTest::TearDown();
  }
  static void setSun(__m128 dir) {
    set_sun_dir(dir, false);
    interpolate_sky(1);
  }
  void initAt(int quality) {
    gfx_quality = quality;
    init();
  }
  // The camera at eye looking along forward, its view as wide as a shot's.
  static void setShotCamera(__m128 eye, __m128 forward) {
    setCamera(eye, forward);
    cur_proj_tm.r[0] = make_vec4(getx(cur_proj_tm[0]) * float(W) / float(H) * float(SHOT_H) / float(SHOT_W), 0, 0, 0);
    cur_glob_tm = cur_view_tm * cur_proj_tm;
  }
  // One frame's preparation between frames, as the frame driver does it.
  void prepareFrame(const EarthseaData* older, const EarthseaData* newer, float t) {
    static const EarthseaData *o, *n;
    static float time;
    o = older, n = newer, time = t;
    renderFrame([] { prepareBlocks(o, n, time, cur_proj_tm); });
  }
};

int used_textures() {
  int n = 0;
  for (const Texture& t : texture_table) n += t.used;
  return n;
}

TEST_F(HmRenderTest, InitAndCloseTwiceAtBothQualities) {
  for (int quality : {0, 1}) {
    hmr.foamCounter = 7;
    int before = used_textures();
    initAt(quality);
    int textures = used_textures();
    initAt(quality);
    EXPECT_EQ(used_textures(), textures) << "a second init releases the first set";
    bool high = quality == 1;
    EXPECT_EQ(hmr.foamCounter, high ? FOAM_CYCLE : 7);
    Texture* highOnly[] = {aperTex, sunMap, prevSunMap, curSunMap, hmr.waterVelTex, hmr.prevFoamState,
                           hmr.curFoamState, hmr.foamTex, hmr.lavaTex};
    for (Texture* t : highOnly) EXPECT_EQ(t != nullptr, high) << quality;
    EXPECT_EQ(hmr.shaders.sunShadow != nullptr, high);
    EXPECT_EQ(hmr.shaders.foam[2] != nullptr, high);
    Texture* both[] = {hmapTex, prevHmapTex, curHmapTex, normTex, colrTex, topcTex, hmr.detailTex};
    for (Texture* t : both) EXPECT_NE(t, nullptr) << quality;
    EXPECT_EQ(get_texture_width(normTex), HMR_NORMAL_SIZE);
    EXPECT_EQ(get_texture_format(curHmapTex), TEXFMT_R32F);
    EXPECT_TRUE(hmr.texturesStale);
    for (int i = 0; i < HMAP_CELLS; i += 4099) {
      EXPECT_EQ(hmr.history->heightHistory[2 * i].water, NO_FLUID);
      EXPECT_EQ(hmr.history->heightHistory[2 * i + 1].lava, NO_FLUID);
    }
    HeightmapRenderer::close();
    HeightmapRenderer::close();
    EXPECT_EQ(hmapTex, nullptr);
    EXPECT_EQ(hmr.landGridVB, nullptr);
    EXPECT_EQ(hmr.shaders.land, nullptr);
    EXPECT_EQ(hmr.history, nullptr);
    EXPECT_EQ(used_textures(), before) << quality;
  }
}

// With the buffer table nearly full the terrain's vertex buffers fail in the
// order the land's come first, then the water's and the lava's, and the
// distant land's after all of them.
TEST_F(HmRenderTest, AFullBufferTableFailsTheBuffersInTheirOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    int free;
    const char* fatal;
  } cases[] = {{5, "Can't create lava VB"}, {6, "Can't create land VB"}};
  for (const auto& c : cases) {
    int used = 0;
    for (const VBuffer& b : vbuf_table) used += b.used;
    std::vector<VBuffer*> fill;
    while (used + int(fill.size()) < MAX_BUFFERS - c.free) fill.push_back(create_vbuf(4, BUF_STATIC));
    EXPECT_EXIT(initAt(0), ::testing::ExitedWithCode(100), c.fatal) << c.free;
    for (VBuffer* b : fill) release_vbuf(b);
  }
}

TEST_F(HmRenderTest, StaticBuffersAndTheHorizonRing) {
  initAt(1);
  const uint16_t* patch = lock_indices(hmr.nearPatchIB);
  const uint16_t firstQuads[12] = {0, 5, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7};
  for (int i = 0; i < 12; i++) EXPECT_EQ(patch[i], firstQuads[i]) << i;
  const uint16_t lastQuad[6] = {18, 23, 19, 19, 23, 24};
  for (int i = 0; i < 6; i++) EXPECT_EQ(patch[90 + i], lastQuad[i]) << i;
  unlock_ibuf(hmr.nearPatchIB);
  const float* uv = lock_vertices<float>(hmr.nearPatchVB);
  EXPECT_EQ(uv[2 * 7], 0.5f);
  EXPECT_EQ(uv[2 * 7 + 1], 0.25f);
  unlock_vbuf(hmr.nearPatchVB);
  const int16_t* grid = lock_vertices<int16_t>(hmr.landGridVB);
  const int samples[][2] = {{0, 0}, {255, 0}, {0, 1}, {17, 200}, {255, 255}};
  for (const auto& s : samples) {
    EXPECT_EQ(grid[2 * (256 * s[1] + s[0])], s[0]);
    EXPECT_EQ(grid[2 * (256 * s[1] + s[0]) + 1], s[1]);
  }
  unlock_vbuf(hmr.landGridVB);
  EXPECT_EQ(hmr.horizonQuads, 62001);
  const uint16_t* ring = lock_indices(hmr.horizonIB);
  int quad = 0, mismatches = 0;
  for (int r = 0; r < 255; r++)
    for (int c = 0; c < 255; c++) {
      int j = 2 * r - 255, k = 2 * c - 255;
      if (j * j + k * k <= 3843) continue;
      int a = 256 * r + c;
      const int expect[6] = {a, a + 256, a + 1, a + 1, a + 256, a + 257};
      for (int i = 0; i < 6; i++) mismatches += ring[6 * quad + i] != expect[i];
      quad++;
    }
  EXPECT_EQ(mismatches, 0);
  unlock_ibuf(hmr.horizonIB);
}

TEST_F(HmRenderTest, UploadsEncodeTheNewestState) {
  initAt(1);
  FlatBlock older, newer;
  newer.land(10, 20) = 1.00048828125f;  // halfway between two halves: ties to even
  newer.land(11, 20) = 1.00146484375f;
  newer.land(12, 20) = 70000.0f;       // beyond the half range: the largest finite half
  newer.land(13, 20) = -70000.0f;
  newer.water(14, 20).setDepth(-3 * 8192);  // lava counts by its size
  newer.es->surface[hmap_index(15, 20)].color = 0xFF808080;
  newer.es->surface[hmap_index(15, 20)].topColor = 0x12345678;
  newer.water(16, 20).flowX = 4096, newer.water(16, 20).flowZ = -8192;
  prepareFrame(older.es.get(), newer.es.get(), 0.05f);
  EXPECT_FALSE(hmr.texturesStale);
  struct Case {
    int x;
    uint16_t r, g;
  } heights[] = {{10, 0x3C00, 0x3C00}, {11, 0x3C02, 0x3C02}, {12, 0x7BFF, 0x7BFF}, {13, 0xFBFF, 0xFBFF},
                 {14, 0x3C00, 0x4400}};
  for (const Case& c : heights) {
    uint32_t texel = upload_texel<uint32_t>(hmapTex, c.x, 20);
    EXPECT_EQ(texel & 0xFFFF, c.r) << c.x;
    EXPECT_EQ(texel >> 16, c.g) << c.x;
  }
  EXPECT_EQ(upload_texel<uint16_t>(colrTex, 15, 20), 0x8410);
  EXPECT_EQ(upload_texel<uint32_t>(topcTex, 15, 20), 0x12345678u);
  uint32_t flow = upload_texel<uint32_t>(hmr.waterVelTex, 16, 20);
  EXPECT_EQ(flow & 0xFFFF, float_to_half(0.5f));
  EXPECT_EQ(flow >> 16, float_to_half(-1.0f));
  // The frame's heights on the GPU: the newest upload at f = 1.
  std::vector<uint8_t> heightsNow = read_texels(curHmapTex, 4);
  EXPECT_EQ(r32f_at(heightsNow, 11, 20), 1.001953125f);
  EXPECT_EQ(r32f_at(heightsNow, 12, 20), 65504.0f);
  EXPECT_EQ(r32f_at(heightsNow, 300, 400), 1.0f);
}

TEST_F(HmRenderTest, PrepareUploadsOnlyWhenStaleAndSkipsAFailedLock) {
  initAt(0);
  FlatBlock a(1, 0xFF000000), b(3, 0xFFFFFFFF);
  prepareFrame(a.es.get(), a.es.get(), 0.05f);
  prepareFrame(a.es.get(), b.es.get(), 0.05f);  // not stale: nothing uploaded
  EXPECT_EQ(upload_texel<uint32_t>(hmapTex, 5, 5) & 0xFFFF, 0x3C00u);
  EXPECT_EQ(upload_texel<uint16_t>(colrTex, 5, 5), 0);
  Texture* topc = topcTex;
  topcTex = nullptr;  // its lock fails
  invalidate();
  prepareFrame(a.es.get(), b.es.get(), 0.025f);
  topcTex = topc;
  EXPECT_EQ(upload_texel<uint32_t>(hmapTex, 5, 5) & 0xFFFF, 0x4200u);
  EXPECT_EQ(upload_texel<uint32_t>(prevHmapTex, 5, 5) & 0xFFFF, 0x3C00u);
  EXPECT_EQ(upload_texel<uint16_t>(colrTex, 5, 5), 0xFFFF);
  EXPECT_EQ(upload_texel<uint32_t>(topcTex, 5, 5), 0u);
  // Stage 3 halfway between the two uploads.
  EXPECT_EQ(r32f_at(read_texels(curHmapTex, 4), 5, 5), 2.0f);
}

// A map whose smaller level will not lock (held here) skips its upload and
// gives back the levels it had locked: the next upload fills it again.
TEST_F(HmRenderTest, ASmallerLevelThatWillNotLockSkipsOneUploadOnly) {
  initAt(0);
  FlatBlock dark(1, 0xFF000000), light(3, 0xFFFFFFFF);
  prepareFrame(dark.es.get(), dark.es.get(), 0.05f);
  int pitch = 0;
  ASSERT_NE(lock_texture(colrTex, pitch, 1), nullptr);
  invalidate();
  prepareFrame(dark.es.get(), light.es.get(), 0.05f);
  unlock_texture(colrTex, 1);
  EXPECT_EQ(upload_texel<uint16_t>(colrTex, 5, 5), 0) << "level 0 is locked or was filled";
  EXPECT_EQ(upload_texel<uint32_t>(hmapTex, 5, 5) & 0xFFFF, 0x4200u) << "the heights' upload goes on";
  invalidate();
  prepareFrame(light.es.get(), light.es.get(), 0.05f);
  EXPECT_EQ(upload_texel<uint16_t>(colrTex, 5, 5), 0xFFFF);
}

TEST_F(HmRenderTest, ResetForgetsTheFluidHistory) {
  initAt(0);
  FlatBlock block;
  block.water(40, 40).setDepth(8192);
  setCamera(make_vec4(40, 20, 40, 1), make_vec4(0, -1, 0, 0));
  prepareFrame(block.es.get(), block.es.get(), 0.05f);
  EXPECT_EQ(hmr.history->heightHistory[2 * hmap_index(40, 40) + hmr.history->historySlot].water, 2.0f);
  hmr.foamCounter = 13;
  reset();
  EXPECT_TRUE(hmr.texturesStale);
  EXPECT_EQ(hmr.foamCounter, FOAM_CYCLE);
  EXPECT_EQ(hmr.history->historySlot, 0);
  for (int slot = 0; slot < 2; slot++)
    EXPECT_EQ(hmr.history->heightHistory[2 * hmap_index(40, 40) + slot].water, NO_FLUID) << slot;
}

// The foam state after the first update reseeds layer A with the cell's
// position around the camera, turned and shifted by three draws; the next
// updates carry it along the flow, one texel per update at a flow of 2.
TEST_F(HmRenderTest, FoamStateIsLaidThenCarriedByTheFlow) {
  initAt(1);
  FlatBlock block;
  setCamera(make_vec4(300, 20, 100, 1), make_vec4(0, -1, 0, 0));
  render_rnd_seed = 4242;
  uint64_t seed = 4242;
  float r1 = RndGen::frand(seed), r2 = RndGen::frand(seed), r3 = RndGen::frand(seed);
  prepareFrame(block.es.get(), block.es.get(), 0.05f);
  EXPECT_EQ(hmr.foamCounter, 0);
  std::vector<uint8_t> laid = read_texels(hmr.curFoamState, 16);
  auto foam_xy = [](const std::vector<uint8_t>& t, int x, int z, float* out) {
    memcpy(out, &t[(size_t(z) * HMR_TEX_SIZE + x) * 16], 8);
  };
  const int cells[][2] = {{300, 100}, {10, 500}, {450, 260}};
  float a = 6.2831853f * r1;
  for (const auto& c : cells) {
    float u = (float(c[0]) + 0.5f) / 512, v = (float(c[1]) + 0.5f) / 512;
    float px = (u - (300.0f - 256) / 512 - floorf(u - (300.0f - 256) / 512) - 0.5f) * 512;
    float pz = (v - (100.0f - 256) / 512 - floorf(v - (100.0f - 256) / 512) - 0.5f) * 512;
    float got[2];
    foam_xy(laid, c[0], c[1], got);
    EXPECT_NEAR(got[0], px * cosf(a) - pz * sinf(a) + 512 * r2, 0.05f) << c[0] << "," << c[1];
    EXPECT_NEAR(got[1], px * sinf(a) + pz * cosf(a) + 512 * r3, 0.05f) << c[0] << "," << c[1];
  }
  for (int i = 0; i < HMAP_CELLS; i++) block.es->water[i].flowX = 2 * 8192;
  invalidate();
  prepareFrame(block.es.get(), block.es.get(), 0.05f);
  std::vector<uint8_t> carried = read_texels(hmr.curFoamState, 16);
  for (const auto& c : cells) {
    float before[2], after[2];
    foam_xy(laid, c[0] - 1, c[1], before);
    foam_xy(carried, c[0], c[1], after);
    EXPECT_EQ(after[0], before[0]) << c[0] << "," << c[1];
    EXPECT_EQ(after[1], before[1]) << c[0] << "," << c[1];
  }
}

// A new world's first update has no older one: at f = 0 the frame already
// shows the new land, both halves of every pair hold the same maps (not the
// last world's), and the foam state starts from zero in both layers, however
// far the last world's foam had run.
TEST_F(HmRenderTest, AWorldsFirstUpdateBlendsFromNoOtherWorld) {
  FlatBlock last(1), next(3);
  next.land(200, 200) = 40;
  next.water(150, 150).setDepth(8192);
  setSun(normalize3(make_vec4(-1, 1, 0, 0)));
  for (int quality : {0, 1}) {
    initAt(quality);
    for (int i = 0; i < FOAM_HALF_CYCLE + 1; i++) {
      invalidate();
      prepareFrame(last.es.get(), last.es.get(), 0.05f);
    }
    reset();
    prepareFrame(next.es.get(), next.es.get(), 0.0f);
    EXPECT_EQ(r32f_at(read_texels(curHmapTex, 4), 300, 300), 3.0f) << quality;
    EXPECT_EQ(upload_texel<uint32_t>(prevHmapTex, 300, 300), upload_texel<uint32_t>(hmapTex, 300, 300)) << quality;
    std::vector<std::pair<Texture*, Texture*>> pairs = {{hmr.prevNormTex, hmr.curNormTex}};
    if (quality == 1)
      pairs.insert(pairs.end(), {{hmr.prevAperTex, hmr.curAperTex}, {prevSunMap, curSunMap},
                                 {hmr.prevFoamState, hmr.curFoamState}});
    for (auto [older, newer] : pairs) {
      int bytes = get_texture_format(newer) == TEXFMT_A32B32G32R32F ? 16 : 4;
      EXPECT_TRUE(read_texels(older, bytes) == read_texels(newer, bytes)) << quality << " pair of " << newer;
    }
    if (quality == 0) continue;
    std::vector<uint8_t> foam = read_texels(hmr.curFoamState, 16);
    int laidB = 0;
    for (size_t texel = 0; texel < foam.size(); texel += 16) {
      float zw[2];
      memcpy(zw, &foam[texel + 8], 8);
      laidB += zw[0] != 0 || zw[1] != 0;
    }
    EXPECT_EQ(laidB, 0) << "layer B keeps the last world's coordinates";
  }
}

// Open ground sees the whole sky; a cell inside a ring of walls sees little.
// Settings outside 0..2 take the nearest variant.
TEST_F(HmRenderTest, ApertureDarkensInsideWalls) {
  FlatBlock block;
  for (int z = 190; z <= 210; z++)
    for (int x = 190; x <= 210; x++)
      if (std::max(abs(x - 200), abs(z - 200)) >= 3) block.land(x, z) = 40;
  for (int setting : {-4, 1, 9}) {
    land_shadow_quality = setting;
    initAt(1);
    prepareFrame(block.es.get(), block.es.get(), 0.05f);
    std::vector<uint32_t> aperture = readTarget(aperTex);
    EXPECT_GT(channel(aperture[size_t(400 * HMR_TEX_SIZE + 400)], 16), 250u) << setting;
    EXPECT_LT(channel(aperture[size_t(200 * HMR_TEX_SIZE + 200)], 16), 64u) << setting;
  }
  land_shadow_quality = 2;
}

// A slope along x: the normal map's texel of a cell holds the slope's normal.
TEST_F(HmRenderTest, NormalMapHoldsTheSlopesNormal) {
  for (int quality : {0, 1}) {
    initAt(quality);
    FlatBlock block;
    for (int z = 0; z < HMAP_SIZE; z++)
      for (int x = 0; x < HMAP_SIZE; x++) block.land(x, z) = 0.25f * float(x);
    prepareFrame(block.es.get(), block.es.get(), 0.05f);
    std::vector<uint8_t> normals = read_texels(normTex, 4);
    float len = sqrtf(1 + 0.0625f);
    uint32_t expect = 0xFF000000u | uint32_t(lrintf((0.5f - 0.125f / len) * 255)) << 16 |
                      uint32_t(lrintf((0.5f + 0.5f / len) * 255)) << 8 | 128u;
    for (int x : {100, 200, 300})
      EXPECT_TRUE(near_argb(word_at(normals, HMR_NORMAL_SIZE, 4 * x, 4 * 250), expect, 1))
          << quality << " " << x << " " << std::hex << word_at(normals, HMR_NORMAL_SIZE, 4 * x, 4 * 250);
  }
}

// The cells whose normals an upload changes: none for the same land, a hill's
// box grown by two cells, the whole width where that growth crosses the
// wrapped edge (and not where it just reaches it), the whole map for the first upload.
TEST(NormalRegion, CoversTheChangedCellsAndWhatTheirNormalsReach) {
  std::vector<float> land(HMAP_CELLS, 1.0f);
  DynArray<float> last;
  const struct {
    int x, z;  // the changed cell, none when x < 0
    CellBox box;
  } cases[] = {{-1, 0, EMPTY_CELL_BOX},
               {100, 200, {98, 198, 102, 202}},
               {511, 200, {0, 198, 511, 202}},
               {40, 0, {38, 0, 42, 511}},
               {2, 509, {0, 507, 4, 511}},     // grown right up to both edges: no wrap
               {1, 510, {0, 0, 511, 511}}};    // one past: wraps on both axes
  EXPECT_EQ(changed_normal_cells(last, land.data()).x1, HMAP_SIZE - 1);
  last.setFrom(land.data(), HMAP_CELLS);
  for (const auto& c : cases) {
    std::vector<float> now = land;
    if (c.x >= 0) now[size_t(c.z * HMAP_SIZE + c.x)] = 3;
    CellBox b = changed_normal_cells(last, now.data());
    if (c.box.empty()) {
      EXPECT_TRUE(b.empty()) << c.x;
      continue;
    }
    EXPECT_EQ(b.x0, c.box.x0) << c.x;
    EXPECT_EQ(b.z0, c.box.z0) << c.x;
    EXPECT_EQ(b.x1, c.box.x1) << c.x;
    EXPECT_EQ(b.z1, c.box.z1) << c.x;
  }
}

// The normal maps are drawn again only where the land changed in the last two
// uploads: a marker cleared into all three stays while the land stays as it
// is, and where a hill rises far from it; the hill's cells, and a whole new
// land, show their normals.
TEST_F(HmRenderTest, NormalMapsAreDrawnAgainOnlyWhereTheLandChanged) {
  constexpr uint32_t MARKER = 0xFF123456;
  float len = sqrtf(1 + 0.0625f);
  uint32_t slopeNormal = 0xFF000000u | uint32_t(lrintf((0.5f - 0.125f / len) * 255)) << 16 |
                         uint32_t(lrintf((0.5f + 0.5f / len) * 255)) << 8 | 128u;
  for (int quality : {0, 1}) {
    initAt(quality);
    FlatBlock flat, hill, sloped;
    hill.land(100, 100) = 5;
    for (int z = 0; z < HMAP_SIZE; z++)
      for (int x = 0; x < HMAP_SIZE; x++) sloped.land(x, z) = 0.25f * float(x);
    auto step = [&](const FlatBlock& b) {
      invalidate();
      prepareFrame(b.es.get(), b.es.get(), 0.05f);
    };
    auto normal_at = [](Texture* t, int x, int z) {
      return word_at(read_texels(t, 4), HMR_NORMAL_SIZE, 4 * x, 4 * z);
    };
    for (int i = 0; i < 3; i++) step(flat);
    for (Texture* t : {normTex, hmr.prevNormTex, hmr.curNormTex}) {
      set_render_target(t, 0, false);
      clear_view_color(MARKER);
    }
    set_back_buffer_target();
    step(flat);
    prepareFrame(flat.es.get(), flat.es.get(), 0.02f);
    for (Texture* t : {normTex, hmr.prevNormTex, hmr.curNormTex})
      EXPECT_EQ(normal_at(t, 200, 250), MARKER) << quality << " drawn again over the same land";
    step(hill);
    uint32_t beside = normal_at(normTex, 99, 100);
    EXPECT_NE(beside, MARKER) << quality;
    EXPECT_LT(channel(beside, 16), 0x78u) << quality << " tilted away from the hill " << std::hex << beside;
    for (Texture* t : {normTex, hmr.prevNormTex, hmr.curNormTex})
      EXPECT_EQ(normal_at(t, 300, 300), MARKER) << quality << " drawn far from the hill";
    step(sloped);
    uint32_t n = normal_at(normTex, 200, 250);
    EXPECT_TRUE(near_argb(n, slopeNormal, 1)) << quality << " " << std::hex << n;
  }
}

// The fixture's pillar stands at x 100..102, z 300..302, 30 units high; the
// sun shines along -x from 30 degrees up.
TEST_F(HmRenderTest, SunShadowFallsBehindThePillar) {
  initAt(1);
  TerrainStates states(11);
  setSun(make_vec4(cosf(0.5235988f), sinf(0.5235988f), 0, 0));
  setCamera(make_vec4(101, 60, 301, 1), make_vec4(0, -1, 0, 0));
  prepareFrame(states.older(), states.newer(), 0.05f);
  std::vector<uint8_t> pairs = read_texels(sunMap, 4);
  auto light = [&](int x, int z) {
    uint32_t t = word_at(pairs, HMR_TEX_SIZE, x, z);
    float lo = half_to_float(uint16_t(t)), hi = half_to_float(uint16_t(t >> 16));
    const EarthseaData* es = states.newer();
    float ground = es->hmap[hmap_index(x, z)] + fabsf(es->water[hmap_index(x, z)].depthf());
    return std::min(std::max((ground - lo) / std::max(hi - lo, 1e-3f), 0.0f), 1.0f);
  };
  for (int x : {90, 95, 98}) EXPECT_LT(light(x, 301), 0.05f) << x;
  for (int x : {104, 108, 115}) EXPECT_GT(light(x, 301), 0.95f) << x;
  EXPECT_GT(light(90, 312), 0.95f);  // beside the shadow
}

// The sun map and the aperture are drawn from the newest upload, not the one
// before it: walls rising in one update shade the ground inside them at once,
// and their fall in the next leaves it lit and open again.
TEST_F(HmRenderTest, ShadowsFollowTheNewestUpload) {
  initAt(1);
  FlatBlock flat, walled;
  for (int z = 190; z <= 210; z++)
    for (int x = 190; x <= 210; x++)
      if (std::max(abs(x - 200), abs(z - 200)) >= 3) walled.land(x, z) = 40;
  setSun(make_vec4(cosf(0.5235988f), sinf(0.5235988f), 0, 0));
  setCamera(make_vec4(200, 60, 200, 1), make_vec4(0, -1, 0, 0));
  prepareFrame(flat.es.get(), flat.es.get(), 0.05f);
  const struct {
    const FlatBlock* block;
    bool inShade;
  } updates[] = {{&walled, true}, {&flat, false}};
  const FlatBlock* last = &flat;
  for (const auto& u : updates) {
    invalidate();
    prepareFrame(last->es.get(), u.block->es.get(), 0.05f);
    last = u.block;
    uint32_t pair = word_at(read_texels(sunMap, 4), HMR_TEX_SIZE, 200, 200);
    float lo = half_to_float(uint16_t(pair)), hi = half_to_float(uint16_t(pair >> 16));
    float light = std::min(std::max((1 - lo) / std::max(hi - lo, 1e-3f), 0.0f), 1.0f);
    uint32_t open = channel(readTarget(aperTex)[size_t(200 * HMR_TEX_SIZE + 200)], 16);
    if (u.inShade) {
      EXPECT_LT(light, 0.05f) << "inside the walls";
      EXPECT_LT(open, 64u) << "inside the walls";
    } else {
      EXPECT_GT(light, 0.95f) << "the walls gone";
      EXPECT_GT(open, 250u) << "the walls gone";
    }
  }
}

// A grey 1 x 1 detail texture in place of "detail.dds": ground shows its colour.
void use_flat_detail() {
  Texture* grey = create_texture(1, 1, TEXFMT_A8R8G8B8, 1);
  int pitch = 0;
  *static_cast<uint32_t*>(lock_texture(grey, pitch, 0)) = 0xFF808080;
  unlock_texture(grey, 0);
  release_texture(hmr.detailTex);
  hmr.detailTex = grey;
}

constexpr float FLAT_DETAIL = 0.8f + 0.4f * 128.0f / 255.0f;

// The 5-6-5 colour as the ground shows it under the flat detail.
__m128 flat_albedo(uint32_t argb) {
  uint16_t c = color_to_565(argb);
  return make_vec4(float(c >> 11) / 31 * FLAT_DETAIL, float(c >> 5 & 63) / 63 * FLAT_DETAIL,
                   float(c & 31) / 31 * FLAT_DETAIL, 0);
}

// Where pixel (px, py) of the W x H view meets the plane y = height, relative
// to the camera. Pixel centres lie on whole screen coordinates, as the device
// places them.
__m128 ray_to_plane(int px, int py, int w, int h, float height) {
  float nx = float(px) / float(w) * 2 - 1, ny = 1 - float(py) / float(h) * 2;
  __m128 ray = cur_view_itm[0] * (nx / getx(cur_proj_tm[0])) + cur_view_itm[1] * (ny / gety(cur_proj_tm[1])) +
               cur_view_itm[2];
  return ray * ((height - gety(cur_view_itm[3])) / gety(ray));
}

Texture* geometry_targets[3];  // depth, normal, colour

void depth_on() {
  set_zenable(true);
  set_zwrite(true);
  set_cull_mode(0);
}

// The low-quality draws' target, cleared, with depth.
void bind_scene_target() {
  set_render_target(scene_color_tex, 0, true);
  clear_view(D3dColor(0xFF000000));
  depth_on();
}

void bind_geometry_targets() {
  set_render_target(geometry_targets[0], 0, true);
  clear_view(D3dColor(0x00FFFFFF));
  set_render_target(geometry_targets[1], 1, false);
  set_render_target(geometry_targets[2], 2, false);
  depth_on();
}

void unbind_extra_targets() {
  set_render_target(nullptr, 1, false);
  set_render_target(nullptr, 2, false);
}

float unpack_depth_bytes(uint32_t argb) {
  float r = float(argb >> 16 & 255) / 255, g = float(argb >> 8 & 255) / 255, b = float(argb & 255) / 255;
  return (r + g / 255 + b / 65025) * (256.0f / 255.0f);
}

// Flat ground under an overhead sun at low quality: the include's lit colour,
// and with fog the colour hazed by the distance to each pixel's ground point.
TEST_F(HmRenderTest, LowQualityGroundHasTheLitColour) {
  initAt(0);
  FlatBlock block(1, 0xFF608040);
  use_flat_detail();
  scene_color_tex = create_render_target(W, H, TEXFMT_A8R8G8B8);
  __m128 eye = make_vec4(256.3f, 9, 250.2f, 1), forward = normalize3(make_vec4(0, -0.15f, 1, 0));
  setCamera(eye, forward);
  prepareFrame(block.es.get(), block.es.get(), 0.05f);
  static bool fog;
  __m128 albedo = flat_albedo(0xFF608040);
  uint32_t farPixel[2] = {};
  for (bool fogOn : {false, true}) {
    fog = fogOn;
    renderFrame([] {
      bind_scene_target();
      set_world_constants(fog);
      render(0);
    });
    std::vector<uint32_t> pixels = readTarget(scene_color_tex);
    Texture* expectTarget = create_render_target(1, 1, TEXFMT_A8R8G8B8);
    Shader* expectShader = create_shader("testExpect.sh", nullptr);
    for (int py : {H - 3, 22}) {  // about 10 and 90 units away
      int px = W / 2;
      __m128 toCam = ray_to_plane(px, py, W, H, 1);
      alignas(16) float c21[4] = {getx(toCam), gety(toCam), getz(toCam), fogOn ? 1.0f : 0.0f};
      static float c20[4], c21s[4];
      memcpy(c20, &albedo, 16);
      memcpy(c21s, c21, 16);
      static Texture* target;
      static Shader* shader;
      target = expectTarget, shader = expectShader;
      renderFrame([] {
        set_render_target(target, 0, false);
        set_shader(shader);
        set_ps_consts(20, c20, 1);
        set_ps_consts(21, c21s, 1);
        const float sun[4] = {getx(sky_sun_dir), gety(sky_sun_dir), getz(sky_sun_dir), sky_sun_cos};
        set_ps_consts(0, sun, 1);
        set_ps_consts(1, reinterpret_cast<const float*>(sky_consts), SKY_VECTORS);
        set_ps_consts(13, reinterpret_cast<const float*>(&sky_light_dir), 1);
        draw_postfx();
      });
      uint32_t expect = readTarget(expectTarget)[0];
      if (py == 22) farPixel[fogOn] = pixels[size_t(py * W + px)];
      EXPECT_TRUE(near_argb(pixels[size_t(py * W + px)], expect, 3))
          << "fog " << fogOn << " row " << py << ": " << std::hex << pixels[size_t(py * W + px)] << " vs " << expect;
    }
    destroy_shader(expectShader);
    release_texture(expectTarget);
  }
  EXPECT_FALSE(near_argb(farPixel[0], farPixel[1], 8)) << "the haze shows far away";
}

// Grey ground in daylight, sun low or high, looks grey and about as bright as
// its colour: the sky's light once outshone a low sun and dyed the land blue.
TEST_F(HmRenderTest, DaylitGroundKeepsItsColour) {
  initAt(0);
  FlatBlock block(1, 0xFF808080);
  use_flat_detail();
  scene_color_tex = create_render_target(W, H, TEXFMT_A8R8G8B8);
  setCamera(make_vec4(256.3f, 9, 250.2f, 1), normalize3(make_vec4(0, -1, 0.3f, 0)));
  prepareFrame(block.es.get(), block.es.get(), 0.05f);
  float grey = getx(flat_albedo(0xFF808080)) * 255;
  for (float elevation : {20.0f, 45.0f, 70.0f}) {
    float a = elevation * 3.14159265f / 180;
    setSun(make_vec4(std::cos(a), std::sin(a), 0.3f, 0));
    renderFrame([] {
      bind_scene_target();
      set_world_constants(false);
      render(0);
    });
    uint32_t c = readTarget(scene_color_tex)[size_t(H / 2 * W + W / 2)];
    float rgb[3] = {float(channel(c, 16)), float(channel(c, 8)), float(channel(c, 0))};
    float lo = *std::min_element(rgb, rgb + 3), hi = *std::max_element(rgb, rgb + 3);
    EXPECT_LT(hi / lo, 1.08f) << "elevation " << elevation << ": " << std::hex << c;
    EXPECT_GT(lo, grey * 0.65f) << "elevation " << elevation << ": " << std::hex << c;
    EXPECT_LT(hi, grey * 1.35f) << "elevation " << elevation << ": " << std::hex << c;
  }
}

// High quality: the geometry targets hold albedo, the encoded normal and the
// packed view depth of flat ground.
TEST_F(HmRenderTest, HighQualityTargetsHoldTheIncludesEncodings) {
  initAt(1);
  use_flat_detail();
  FlatBlock block(1, 0xFF608040);
  __m128 eye = make_vec4(256.3f, 9, 250.2f, 1);
  setCamera(eye, normalize3(make_vec4(0.2f, -0.6f, 1, 0)));
  prepareFrame(block.es.get(), block.es.get(), 0.05f);
  for (Texture*& t : geometry_targets) t = create_render_target(W, H, TEXFMT_A8R8G8B8);
  renderFrame([] {
    bind_geometry_targets();
    set_world_constants(false);
    render(0);
    unbind_extra_targets();
  });
  std::vector<uint32_t> depth = readTarget(geometry_targets[0]), normal = readTarget(geometry_targets[1]),
                        colour = readTarget(geometry_targets[2]);
  __m128 a = flat_albedo(0xFF608040);
  uint32_t expectColour = 0xFF000000u | uint32_t(lrintf(getx(a) * 255)) << 16 | uint32_t(lrintf(gety(a) * 255)) << 8 |
                          uint32_t(lrintf(getz(a) * 255));
  for (int py : {H - 2, H / 2, 20}) {
    for (int px : {3, W / 2, W - 5}) {
      size_t i = size_t(py * W + px);
      EXPECT_TRUE(near_argb(colour[i], expectColour, 2)) << px << "," << py << std::hex << " " << colour[i];
      EXPECT_TRUE(near_argb(normal[i], 0x0080FF80u, 1)) << px << "," << py << std::hex << " " << normal[i];
      float viewDepth = getx(dot3(ray_to_plane(px, py, W, H, 1), cur_view_itm[2]));
      EXPECT_NEAR(unpack_depth_bytes(depth[i]) * 1024, viewDepth, 0.01f) << px << "," << py;
    }
  }
  for (Texture*& t : geometry_targets) release_texture(t), t = nullptr;
}

// Water over the middle of a flat land, seen from straight above: the
// pixels over water show water, those over dry land show ground.
TEST_F(HmRenderTest, WaterDrawsWhereTheSurfaceHasWater) {
  initAt(0);
  use_flat_detail();
  FlatBlock block(1, 0xFFC06020);
  for (int z = 200; z < 320; z++)
    for (int x = 255; x < 300; x++) block.water(x, z).setDepth(8192);
  setCamera(make_vec4(256.5f, 20, 256.5f, 1), make_vec4(0, -1, 0, 0));
  prepareFrame(block.es.get(), block.es.get(), 0.05f);
  EXPECT_GT(hmr.waterQuads, 0);
  EXPECT_EQ(hmr.lavaQuads, 0);
  scene_color_tex = create_render_target(W, H, TEXFMT_A8R8G8B8);
  renderFrame([] {
    bind_scene_target();
    set_world_constants(false);
    render(0);
    renderWater(1);
  });
  std::vector<uint32_t> pixels = readTarget(scene_color_tex);
  int checked = 0;
  for (int px = 0; px < W; px++) {
    float x = getx(cur_view_itm[3]) + getx(ray_to_plane(px, H / 2, W, H, 2));
    if (fabsf(x - 255) < 1.5f) continue;  // the shore quads
    uint32_t c = pixels[size_t(H / 2 * W + px)];
    bool watery = channel(c, 0) > channel(c, 16);
    EXPECT_EQ(watery, x > 255) << px << " at x " << x << std::hex << " " << c;
    checked++;
  }
  EXPECT_GT(checked, W / 2);
}

// The composite of the high-quality targets for the screenshot, as the
// scene's final pass lights them: surface shading with the terrain's aperture
// and sun-shadow maps at each pixel's world position, the water target over
// it, and the haze.
const char composite_shader[] = R"(
#include "world.hlsli"
struct V { float4 pos : POSITION; float2 uv : TEXCOORD0; float3 ray : TEXCOORD1; };
#ifdef VSH
V vsh(float3 p : POSITION) {
  V o;
  o.pos = float4(p.xy, 0.5, 1);
  o.uv = full_target_uv(p.xy);
  o.ray = view_ray[0].xyz * p.x + view_ray[1].xyz * p.y + view_ray[2].xyz;
  return o;
}
#endif
#ifdef PSH
sampler2D aperture : register(s0);
sampler2D sun_pairs : register(s5);
sampler2D depth : register(s8);
sampler2D normal : register(s9);
sampler2D colour : register(s10);
sampler2D water : register(s12);
float4 psh(V i) : COLOR0 {
  float4 c = tex2D(colour, i.uv);
  clip(c.a - 0.5);
  float d = unpack_depth(tex2D(depth, i.uv).rgb);
  float3 p = cam_pos.xyz + i.ray * d;
  float2 cell = (p.xz + 0.5) / 512.0;
  float4 n = tex2D(normal, i.uv);
  float shadow = sun_map_light(tex2D(sun_pairs, cell).rg, p.y + 0.05);
  float3 col = shade_surface(c.rgb, decode_normal(n.rgb), shadow, tex2D(aperture, cell).r, n.a);
  float4 w = tex2D(water, i.uv);
  float wd = unpack_depth(w.rgb);
  if (wd < d) col = lerp(col, float3(0.04, 0.16, 0.24) * sun_lighting(float3(0, 1, 0), 1.0), w.a);
  return float4(apply_haze(col, i.ray * min(d, wd), LAND_REACH_HIGH), 1);
}
#endif
)";

struct ShotScene {
  Texture *color, *water;
  Shader* composite;
};
ShotScene shot;

// The sky, and below its horizon the distant land from the terrain's maps, as the
// scene draws them where no land was drawn.
void draw_sky_behind() {
  set_zenable(false);
  set_zwrite(false);
  set_cull_mode(0);
  set_world_constants(true);
  render_sky();
  renderDistantLand();
  clear_view_z();
  set_zenable(true);
  set_zwrite(true);
}

void draw_low_quality_shot() {
  set_render_target(shot.color, 0, true);
  clear_view(D3dColor(0xFF000000));
  draw_sky_behind();
  set_world_constants(true);
  render(0);
  renderLava(1);
  renderWater(1);
}

void draw_high_quality_shot() {
  set_world_constants(true);
  bind_geometry_targets();
  render(0);
  renderLava(1);
  unbind_extra_targets();
  set_render_target(shot.water, 0, true);
  clear_view_color(D3dColor(0x00FFFFFF));
  renderWater(1);
  set_render_target(shot.color, 0, true);
  clear_view_color(D3dColor(0xFF000000));
  draw_sky_behind();
  set_world_constants(true);
  const float sky[4] = {getx(sky_sun_dir), gety(sky_sun_dir), getz(sky_sun_dir), sky_sun_cos};
  set_ps_consts(0, sky, 1);
  set_ps_consts(1, reinterpret_cast<const float*>(sky_consts), SKY_VECTORS);
  set_ps_consts(13, reinterpret_cast<const float*>(&sky_light_dir), 1);
  renderHorizon();
  set_zenable(false);
  set_shader(shot.composite);
  set_texture(0, aperTex);
  set_texture(5, sunMap);
  set_texture(8, geometry_targets[0]);
  set_texture(9, geometry_targets[1]);
  set_texture(10, geometry_targets[2]);
  set_texture(12, shot.water);
  for (int s : {8, 9, 10, 12}) set_texture_filter(s, false), set_texture_address(s, 1, 1, 1);
  const float toUv[4] = {0.5f, -0.5f, 0.5f + 0.5f / SHOT_W, 0.5f + 0.5f / SHOT_H};
  set_vs_consts(16, toUv, 1);
  __m128 rays[3] = {cur_view_itm[0] * (1024 / getx(cur_proj_tm[0])), cur_view_itm[1] * (1024 / gety(cur_proj_tm[1])),
                    cur_view_itm[2] * 1024.0f};
  set_vs_consts(17, reinterpret_cast<const float*>(rays), 3);
  set_ps_consts(16, reinterpret_cast<const float*>(&cur_view_itm.r[3]), 1);
  draw_postfx();
  for (int s : {8, 9, 10, 12}) set_texture(s, nullptr);
}

int distinct_colours(const std::vector<uint32_t>& pixels) {
  std::vector<uint32_t> v = pixels;
  std::sort(v.begin(), v.end());
  return int(std::unique(v.begin(), v.end()) - v.begin());
}

// The fixture from a fixed camera at both qualities, saved as pictures: sky
// above, terrain below, water and lava in view.
TEST_F(HmRenderTest, ScreenshotsOfTheFixture) {
  ASSERT_TRUE(resize_d3d(SHOT_W, SHOT_H, false, true));
  TerrainStates states(11);
  write_text_file("testComposite.sh", composite_shader);
  for (int quality : {0, 1}) {
    initAt(quality);
    setSun(normalize3(make_vec4(0.6f, 0.55f, -0.4f, 0)));
    setCamera(make_vec4(430, 16, 215, 1), normalize3(make_vec4(-0.35f, -0.2f, -1, 0)));
    cur_proj_tm.r[0] = make_vec4(getx(cur_proj_tm[0]) * float(W) / float(H) * float(SHOT_H) / float(SHOT_W), 0, 0, 0);
    cur_glob_tm = cur_view_tm * cur_proj_tm;
    prepareFrame(states.older(), states.newer(), 0.05f);
    EXPECT_GT(hmr.waterQuads, 0);
    EXPECT_GT(hmr.lavaQuads, 0);
    shot.color = create_render_target(SHOT_W, SHOT_H, TEXFMT_A8R8G8B8);
    shot.water = create_render_target(SHOT_W, SHOT_H, TEXFMT_A8R8G8B8);
    shot.composite = create_shader("testComposite.sh", nullptr);
    for (Texture*& t : geometry_targets) t = create_render_target(SHOT_W, SHOT_H, TEXFMT_A8R8G8B8);
    renderFrame(quality ? draw_high_quality_shot : draw_low_quality_shot);
    std::vector<uint32_t> pixels = readTarget(shot.color);
    savePng(quality ? "terrain_high.png" : "terrain_low.png", pixels, SHOT_W, SHOT_H);
    EXPECT_GT(distinct_colours(pixels), 500) << quality;
    uint32_t top = pixels[SHOT_W / 2], bottom = pixels[size_t((SHOT_H - 2) * SHOT_W + SHOT_W / 2)];
    EXPECT_GT(channel(top, 0), channel(top, 16)) << "sky at the top " << std::hex << top;
    EXPECT_NE(bottom & 0xFFFFFF, 0u) << "terrain at the bottom";
    for (Texture*& t : geometry_targets) release_texture(t), t = nullptr;
    release_texture(shot.color);
    release_texture(shot.water);
    destroy_shader(shot.composite);
  }
}

// The shot's targets and composite at SHOT_W x SHOT_H, freed with it.
struct ShotTargets {
  ShotTargets() {
    write_text_file("testComposite.sh", composite_shader);
    shot.color = create_render_target(SHOT_W, SHOT_H, TEXFMT_A8R8G8B8);
    shot.water = create_render_target(SHOT_W, SHOT_H, TEXFMT_A8R8G8B8);
    shot.composite = create_shader("testComposite.sh", nullptr);
    for (Texture*& t : geometry_targets) t = create_render_target(SHOT_W, SHOT_H, TEXFMT_A8R8G8B8);
  }
  ~ShotTargets() {
    for (Texture*& t : geometry_targets) release_texture(t), t = nullptr;
    release_texture(shot.color);
    release_texture(shot.water);
    destroy_shader(shot.composite);
  }
};

// Distance along the ground to where pixel (px, py) of the shot meets the
// plane y = height in front of the camera, or FLT_MAX.
float ground_distance(int px, int py, float height) {
  __m128 to = ray_to_plane(px, py, SHOT_W, SHOT_H, height);
  bool ahead = getx(dot3(to, cur_view_itm[2])) > 0;
  return ahead ? getx(length3(_mm_mul_ps(to, make_vec4(1, 0, 1, 0)))) : FLT_MAX;
}

// Seen from high up, the land ends where it stops being drawn, the far land's
// disc at low quality and the horizon's grid at high: by there it has taken
// the look of the distant land beyond it, lit as level ground, with no edge
// and no band between them. The land is ridged across the view, its slopes
// turned to the sun and away, so that it looks from near otherwise than from
// afar.
TEST_F(HmRenderTest, TheLandFadesIntoTheDistantLandWhereItEnds) {
  ASSERT_TRUE(resize_d3d(SHOT_W, SHOT_H, false, true));
  FlatBlock block(1, 0xFF608040);
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) block.land(x, z) = 1 + 1.5f * sinf(float(x) * 3.14159265f / 8);
  use_flat_detail();
  struct Case {
    int quality;
    float height, drawnTo, reach;  // the land's end and its reach along +x from the camera
  } cases[] = {{0, 40, 126.7f, LAND_REACH_LOW}, {1, 300, 507.7f, LAND_REACH_HIGH}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    initAt(c.quality);
    setSun(normalize3(make_vec4(0.6f, 0.55f, -0.4f, 0)));
    setShotCamera(make_vec4(256.3f, c.height, 250.2f, 1), normalize3(make_vec4(c.reach, 1 - c.height, 0, 0)));
    prepareFrame(block.es.get(), block.es.get(), 0.05f);
    ShotTargets targets;
    renderFrame(c.quality ? draw_high_quality_shot : draw_low_quality_shot);
    std::vector<uint32_t> pixels = readTarget(shot.color);
    savePng(c.quality ? "land_end_high.png" : "land_end_low.png", pixels, SHOT_W, SHOT_H);
    // Up each column of the middle half: the last row on land within a step
    // of the reach, then the first row past the land's end.
    int columns = 0, edges = 0;
    for (int px = SHOT_W / 4; px < SHOT_W * 3 / 4; px++) {
      int onLand = -1, pastEnd = -1;
      for (int py = SHOT_H - 1; py >= 0 && pastEnd < 0; py--) {
        float d = ground_distance(px, py, 1);
        if (d <= c.reach) onLand = py;
        else if (d > c.drawnTo + 2) pastEnd = py;
      }
      if (onLand < 0 || pastEnd < 0) continue;
      uint32_t land = pixels[size_t(onLand * SHOT_W + px)], past = pixels[size_t(pastEnd * SHOT_W + px)];
      columns++;
      if (!near_argb(land, past, 8) && ++edges <= 3)
        ADD_FAILURE() << "column " << px << ": " << std::hex << land << " on land, " << past << " past it";
    }
    EXPECT_GT(columns, SHOT_W / 4);
    EXPECT_EQ(edges, 0) << "of " << columns << " columns";
  }
}

// A terrain block whose land falls away past the land drawn at low quality,
// along +x from x 100: at 1 to 140 cells on, at -19 to 200 and at -59 to 505,
// blue to 300 and yellow past it.
struct SteppedBlock : FlatBlock {
  SteppedBlock() {
    for (int z = 0; z < HMAP_SIZE; z++)
      for (int x = 0; x < HMAP_SIZE; x++) {
        int d = (x - 100) & (HMAP_SIZE - 1);
        bool middle = d >= 140 && d < 200, low = d >= 200 && d < 505;
        land(x, z) = middle ? -19.0f : low ? -59.0f : 1.0f;
        uint32_t colour = middle ? 0xFFC04020 : !low ? 0xFF40A040 : d < 300 ? 0xFF2040C0 : 0xFFC0C020;
        es->surface[hmap_index(x, z)].color = colour;
      }
  }
};

// From 40 up, looking past the land drawn over a first step down to the low
// ground past a second: the view ray that meets the near land's level 150 to
// 190 cells on meets the first stretch's level over the low ground's blue part
// and the low ground only over its yellow part, so the hit is found only by
// following the ray down twice. The yellow shows in the haze of its distance.
TEST_F(HmRenderTest, TheDistantLandIsFoundDownTwoStepsPastTheLandDrawn) {
  ASSERT_TRUE(resize_d3d(SHOT_W, SHOT_H, false, true));
  SteppedBlock block;
  use_flat_detail();
  initAt(0);
  setSun(normalize3(make_vec4(0.6f, 0.55f, -0.4f, 0)));
  setShotCamera(make_vec4(100.5f, 41, 300.5f, 1), normalize3(make_vec4(1, -0.24f, 0, 0)));
  prepareFrame(block.es.get(), block.es.get(), 0.05f);
  ShotTargets targets;
  renderFrame(draw_low_quality_shot);
  std::vector<uint32_t> pixels = readTarget(shot.color);
  savePng("distant_steps.png", pixels, SHOT_W, SHOT_H);
  int rows = 0;
  for (int py = 0; py < SHOT_H; py++) {
    float d = ground_distance(SHOT_W / 2, py, 1);  // where the ray meets the near land's level
    if (d < 150 || d > 190) continue;
    uint32_t c = pixels[size_t(py * SHOT_W + SHOT_W / 2)];
    EXPECT_GT(int(channel(c, 8)), int(channel(c, 0)) + 30) << "row " << py << " meets level 1 at " << d << ": "
                                                             << std::hex << c;
    rows++;
  }
  EXPECT_GT(rows, 3);
}

// The sky alone, or the sky and the distant land below it, over the shot.
void draw_sky_shot() {
  set_render_target(shot.color, 0, true);
  clear_view(D3dColor(0xFF000000));
  set_zenable(false);
  set_world_constants(true);
  render_sky();
  set_zenable(true);
}

void draw_distant_land_shot() {
  set_render_target(shot.color, 0, true);
  clear_view(D3dColor(0xFF000000));
  draw_sky_behind();
}

// The shot's pixels whose ray meets the ground at level 1 between `near` and
// `far` cells away along it, and how many of them show the sky as the
// sky alone draws it there (within 4 a channel); `sky` the sky alone.
struct GroundCheck {
  int pixels = 0, showingSky = 0;
};
GroundCheck pixels_showing_sky(const std::vector<uint32_t>& shot, const std::vector<uint32_t>& sky, float near,
                               float far) {
  GroundCheck g;
  for (int py = 0; py < SHOT_H; py++)
    for (int px = 0; px < SHOT_W; px++) {
      float d = ground_distance(px, py, 1);
      if (d < near || d > far) continue;
      size_t i = size_t(py * SHOT_W + px);
      g.pixels++;
      if (near_argb(shot[i], sky[i], 4) && ++g.showingSky <= 3)
        ADD_FAILURE() << "pixel " << px << "," << py << " meets the ground " << d << " away: " << std::hex << shot[i];
    }
  return g;
}

// Turns the camera about its view direction, clockwise on screen.
void roll_camera(float degrees) {
  float a = degrees * 0.017453292f;
  __m128 right = cur_view_itm[0], up = cur_view_itm[1];
  cur_view_itm.r[0] = right * cosf(a) + up * sinf(a);
  cur_view_itm.r[1] = up * cosf(a) - right * sinf(a);
  cur_view_tm = cur_view_itm.inverse();
  cur_glob_tm = cur_view_tm * cur_proj_tm;
}

// The distant land fills the sky quad's part below the camera however the
// view is turned: level (four corners below), pitched down and rolled (five),
// pitched up and rolled (one, the fan a triangle). Every pixel whose ray meets
// the red ground 150 to 400 cells away shows it, not the sky.
TEST_F(HmRenderTest, TheDistantLandFillsTheSkyQuadsPartBelowTheCamera) {
  ASSERT_TRUE(resize_d3d(SHOT_W, SHOT_H, false, true));
  FlatBlock block(1, 0xFFC02020);
  use_flat_detail();
  initAt(0);
  setSun(normalize3(make_vec4(0.6f, 0.55f, -0.4f, 0)));
  prepareFrame(block.es.get(), block.es.get(), 0.05f);
  const struct {
    float pitch, roll;  // degrees, up and clockwise
    int corners;
  } views[] = {{0, 0, 4}, {-20, 30, 5}, {20, 30, 3}};
  for (const auto& v : views) {
    SCOPED_TRACE(::testing::Message() << "pitch " << v.pitch << " roll " << v.roll);
    float p = v.pitch * 0.017453292f;
    setShotCamera(make_vec4(256.5f, 41, 256.5f, 1), make_vec4(0, sinf(p), cosf(p), 0));
    roll_camera(v.roll);
    __m128 fan[SKY_BELOW_CORNERS];
    ASSERT_EQ(sky_quad_below(gety(cur_view_itm[3]), fan), v.corners);
    ShotTargets targets;
    renderFrame(draw_sky_shot);
    std::vector<uint32_t> sky = readTarget(shot.color);
    renderFrame(draw_distant_land_shot);
    GroundCheck g = pixels_showing_sky(readTarget(shot.color), sky, 150, 400);
    EXPECT_GT(g.pixels, 200);
    EXPECT_EQ(g.showingSky, 0) << "of " << g.pixels;
  }
}

// At low quality the march follows a view ray as far as the haze leaves
// anything of the ground: seen from 300 up, flat ground 750 to 1100 cells away
// shows through the haze, not the sky alone.
TEST_F(HmRenderTest, TheDistantLandReachesIntoTheHaze) {
  ASSERT_TRUE(resize_d3d(SHOT_W, SHOT_H, false, true));
  FlatBlock block(1, 0xFFC02020);
  use_flat_detail();
  initAt(0);
  setSun(normalize3(make_vec4(0.6f, 0.55f, -0.4f, 0)));
  setShotCamera(make_vec4(256.5f, 301, 256.5f, 1), normalize3(make_vec4(1, -0.3f, 0, 0)));
  prepareFrame(block.es.get(), block.es.get(), 0.05f);
  ShotTargets targets;
  renderFrame(draw_sky_shot);
  std::vector<uint32_t> sky = readTarget(shot.color);
  renderFrame(draw_distant_land_shot);
  std::vector<uint32_t> pixels = readTarget(shot.color);
  savePng("distant_haze.png", pixels, SHOT_W, SHOT_H);
  GroundCheck g = pixels_showing_sky(pixels, sky, 750, 1100);
  EXPECT_GT(g.pixels, 1000);
  EXPECT_EQ(g.showingSky, 0) << "of " << g.pixels;
}

}  // namespace
