// The terrain renderer on the headless device: its resources, the upload and
// blend of the maps, the derived maps, the draws read back, and screenshots
// of the fixture terrain.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "appSettings.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "gameWorld.h"
#include "hmRenderCells.h"
#include "hmRenderState.h"
#include "hmRenderTexels.h"
#include "misc/qy_half.h"
#include "mtask/multiTask.h"
#include "sceneView.h"
#include "sky.h"
#include "terrainStates.h"
#include "worldRenderFixture.h"

EarthseaData* cur_state_earthsea() { return nullptr; }
void spawn_water_vapor_fx(int, int, float, float) {}

namespace {

using namespace HeightmapRenderer;

// The expected low-quality colour of flat ground, from the include itself.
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
  return float4(low_quality_colour(c, to_camera.xyz, to_camera.w), 1);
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
  if (p) memcpy(&v, p + size_t(z) * pitch + x * sizeof(T), sizeof(T));
  unlock_texture(t, 0);
  return v;
}

void set_vs_vec(int reg, __m128 v) { set_vs_consts(reg, reinterpret_cast<const float*>(&v), 1); }

// The constants the scene's world draw sets before the terrain draws.
void set_world_constants(bool fog) {
  set_vs_consts(0, reinterpret_cast<const float*>(&cur_glob_tm), 4);
  set_vs_consts(4, reinterpret_cast<const float*>(&cur_view_itm), 4);
  set_vs_vec(8, make_vec4(fog ? 1.0f : 0.0f, 0, 0, 1.0f / 1024));
  set_vs_vec(9, make_vec4(getz(cur_view_tm[0]), getz(cur_view_tm[1]), getz(cur_view_tm[2]), getz(cur_view_tm[3])) /
                    1024.0f);
  set_vs_vec(30, make_vec4(getx(sky_sun_dir), gety(sky_sun_dir), getz(sky_sun_dir), sky_sun_cos));
  set_vs_consts(31, reinterpret_cast<const float*>(sky_consts), SKY_VECTORS);
  set_vs_vec(43, sky_light_dir);
}

// A terrain block on the heap, flat at height 1 with one ground colour.
struct FlatBlock : HmCells {
  explicit FlatBlock(float height = 1, uint32_t colour = 0xFF608040) {
    for (int i = 0; i < HMAP_CELLS; i++) es->hmap[i] = height, es->surface[i].color = colour;
  }
};

class HmRenderTest : public WorldRenderTest {
 protected:
  void SetUp() override {
    WorldRenderTest::SetUp();
    write_text_file("testExpect.sh", expect_shader);
    main_thread_id = std::thread::id();  // the device fixture names this thread; the task system does it again
    init_multi_task(2);
    gfx_quality = 0;
    init_sky();
    setSun(make_vec4(0, 1, 0, 0));
  }
  void TearDown() override {
    HeightmapRenderer::close();
    release_texture(scene_color_tex);
    scene_color_tex = nullptr;
    close_sky();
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

// Flat ground under an overhead sun at low quality: the include's lit colour,
// and with fog the colour hazed by the distance to each pixel's ground point.
TEST_F(HmRenderTest, LowQualityGroundHasTheLitColour) {
  initAt(0);
  FlatBlock block(1, 0xFF608040);
  Texture* grey = create_texture(1, 1, TEXFMT_A8R8G8B8, 1);
  int pitch = 0;
  *static_cast<uint32_t*>(lock_texture(grey, pitch, 0)) = 0xFF808080;
  unlock_texture(grey, 0);
  release_texture(hmr.detailTex);
  hmr.detailTex = grey;  // detail factor 0.8 + 0.4 * 128 / 255
  scene_color_tex = create_render_target(W, H, TEXFMT_A8R8G8B8);
  __m128 eye = make_vec4(256.3f, 9, 250.2f, 1), forward = normalize3(make_vec4(0, -0.6f, 1, 0));
  setCamera(eye, forward);
  prepareFrame(block.es.get(), block.es.get(), 0.05f);
  static bool fog;
  float detail = 0.8f + 0.4f * 128.0f / 255.0f;
  uint16_t c565 = color_to_565(0xFF608040);
  __m128 albedo = make_vec4(float(c565 >> 11) / 31 * detail, float(c565 >> 5 & 63) / 63 * detail,
                     float(c565 & 31) / 31 * detail, 0);
  for (bool fogOn : {false, true}) {
    fog = fogOn;
    renderFrame([] {
      set_render_target(scene_color_tex, 0, true);
      clear_view(D3dColor(0xFF000000));
      set_zenable(true);
      set_zwrite(true);
      set_cull_mode(0);
      set_world_constants(fog);
      render(0);
    });
    std::vector<uint32_t> pixels = readTarget(scene_color_tex);
    Texture* expectTarget = create_render_target(1, 1, TEXFMT_A8R8G8B8);
    Shader* expectShader = create_shader("testExpect.sh", nullptr);
    for (int py : {H - 3, H / 2}) {
      int px = W / 2;
      float ys = gety(cur_proj_tm[1]), xs = getx(cur_proj_tm[0]);
      float nx = (float(px) + 0.5f) / W * 2 - 1, ny = 1 - (float(py) + 0.5f) / H * 2;
      __m128 ray = cur_view_itm[0] * (nx / xs) + cur_view_itm[1] * (ny / ys) + cur_view_itm[2];
      float k = (1 - gety(eye)) / gety(ray);
      __m128 toCam = ray * k;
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
      EXPECT_TRUE(near_argb(pixels[size_t(py * W + px)], expect, 3))
          << "fog " << fogOn << " row " << py << ": " << std::hex << pixels[size_t(py * W + px)] << " vs " << expect;
    }
    destroy_shader(expectShader);
    release_texture(expectTarget);
  }
}

}  // namespace
