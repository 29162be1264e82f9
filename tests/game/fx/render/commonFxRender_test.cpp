// The effects on a headless device: OIT chosen by quality with its fallback,
// particles blended in low mode and through the quarter-size targets, trails
// in the opaque phase, streaming past one writer buffer, and screenshots of
// the sample effects script.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "appSettings.h"
#include "commonFx.h"
#include "commonFxResources.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "dds_files.h"
#include "dynVB.h"
#include "fxParticles.h"
#include "fileNotify.h"
#include "fxScript.h"
#include "lightning.h"
#include "postfx.h"
#include "sceneView.h"
#include "sky.h"
#include "trailFx.h"
#include "worldRenderFixture.h"

namespace {

constexpr uint32_t kBlue = 0xFF0000FF;

// A 4 x 4 atlas of one colour in place of a generated one, so every texel is the same.
void write_solid_dds(const char* name, uint32_t argb) {
  DdsSpec s;
  s.width = s.height = 4;
  s.pfFlags = 0x41;
  s.bits = 32;
  s.masks[0] = 0xff0000, s.masks[1] = 0xff00, s.masks[2] = 0xff, s.masks[3] = 0xff000000;
  std::vector<uint8_t> f = make_dds(s);
  for (size_t i = 128; i < f.size(); i += 4) memcpy(&f[i], &argb, 4);
  write_text_file(name, std::string(f.begin(), f.end()));
}

void add_particle(bool glow, float x, float y, float z, float size, D3dColor colour) {
  auto add = glow ? add_glow_particle : add_blend_particle;
  add(make_vec4(x, y, z, 1), _mm_setzero_ps(), _mm_setzero_ps(), 10, 0, size, colour, 64, 64, 64, 0, 0, nullptr,
      nullptr, nullptr);
}

ColorRamp white_ramp() {
  ColorRamp r;
  for (__m128& c : r.c) c = _mm_set1_ps(1);
  return r;
}
const ColorRamp kWhiteRamp = white_ramp();

Texture* depth_tex = nullptr;  // the geometry depth target the world draw leaves on s8

// The opaque phase and the particles into the scene's colour over a blue clear.
void draw_effects() {
  set_render_target(scene_color_tex, 0, true);
  clear_view(kBlue);
  set_world_constants(false);
  set_zenable(true);
  set_zwrite(true);
  render_common_solid_fx(0, 1);
  set_texture(8, depth_tex);
  set_texture_filter(8, false);
  render_common_fx(0, 1);
}

void draw_sky_and_effects() {
  set_render_target(scene_color_tex, 0, true);
  clear_view(kBlue);
  set_world_constants(false);
  set_zenable(false);
  set_zwrite(false);
  render_sky();
  set_zenable(true);
  set_zwrite(true);
  render_common_solid_fx(0.02f, 0.4f);
  set_texture(8, depth_tex);
  set_texture_filter(8, false);
  render_common_fx(0.02f, 0.4f);
}

class FxRenderTest : public WorldRenderTest {
 protected:
  void SetUp() override {
    WorldRenderTest::SetUp();
    init_common_vb_writer(4, 0x10000);
    scene_color_tex = create_screen_render_target();
    postfx_screen_tex[0] = create_screen_render_target();
    depth_tex = create_screen_render_target();
    fillTarget(depth_tex, 0x00FFFFFF);  // far everywhere
  }
  void TearDown() override {
    close_common_fx();
    for (Texture** t : {&scene_color_tex, &postfx_screen_tex[0], &depth_tex}) release_texture(*t), *t = nullptr;
    close_common_vb_writer();
    gfx_quality = 0;
    WorldRenderTest::TearDown();
  }
  void start(int quality, bool solidAtlases) {
    gfx_quality = quality;
    if (solidAtlases)
      for (const char* n : {"blendfx.dds", "glowfx.dds", "lightning.dds"}) write_solid_dds(n, 0xFFFFFFFF);
    init_common_fx();
  }
  // The pixel a world position lands on.
  static int pixel(float x, float y, float z) {
    __m128 c = make_vec4(x, y, z, 1);
    __m128 clip = cur_glob_tm[0] * getx(c) + cur_glob_tm[1] * gety(c) + cur_glob_tm[2] * getz(c) + cur_glob_tm[3];
    int px = int((getx(clip) / getw(clip) * 0.5f + 0.5f) * float(W));
    int py = int((0.5f - gety(clip) / getw(clip) * 0.5f) * float(H));
    return py * W + px;
  }
  std::vector<uint32_t> drawn() {
    renderFrame(draw_effects);
    return readTarget(scene_color_tex);
  }
};

TEST_F(FxRenderTest, OitFollowsQualityAndFallsBackToLowModeForGood) {
  start(0, true);
  EXPECT_FALSE(common_fx_oit);
  EXPECT_EQ(uber_low_rt1, nullptr);
  EXPECT_EQ(uber_low_depth_tex, nullptr);
  EXPECT_STREQ(common_fx.blendPartShader->defines, "LOW_MODE");
  EXPECT_EQ(common_fx.postBlendShader, nullptr);
  EXPECT_EQ(test_log().find("OIT"), std::string::npos);
  close_common_fx();

  start(1, true);
  ASSERT_TRUE(common_fx_oit);
  for (Texture* t : {uber_low_rt1, uber_low_rt2, uber_low_depth_tex}) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(get_texture_width(t), W / 4);
    EXPECT_EQ(get_texture_height(t), H / 4);
  }
  EXPECT_EQ(get_texture_format(uber_low_rt2), TEXFMT_A16B16G16R16F);
  EXPECT_EQ(get_texture_format(uber_low_depth_tex), TEXFMT_G16R16F);
  EXPECT_NE(test_log().find("created 16x12 low-resolution OIT RTs"), std::string::npos) << test_log();
  EXPECT_STREQ(common_fx.glowPartShader->defines, "");
  EXPECT_NE(common_fx.downsampleZShader, nullptr);

  // A back buffer too small for a quarter-size target: no target can be made.
  int width = d3d_wd;
  d3d_wd = 3;
  common_fx_after_screen_resize();
  d3d_wd = width;
  EXPECT_NE(test_log().find("failed to create low-resolution OIT RTs, falling back to low mode"), std::string::npos);
  EXPECT_FALSE(common_fx_oit);
  common_fx_after_screen_resize();
  EXPECT_FALSE(common_fx_oit);
  EXPECT_EQ(uber_low_rt1, nullptr);
  // Drawing goes on in low mode, blending straight into the scene with
  // shaders made again for it.
  EXPECT_STREQ(common_fx.glowPartShader->defines, "LOW_MODE");
  add_particle(false, 100, 20, 105, 1, 0x80FF0000);
  add_particle(true, 97, 20, 106, 0.6f, 0xFF00FF00);
  std::vector<uint32_t> img = drawn();
  EXPECT_TRUE(near_argb(img[size_t(pixel(100, 20, 105))] & 0xFFFFFF, 0x00800080, 3));
  EXPECT_TRUE(near_argb(img[size_t(pixel(97, 20, 106))] & 0xFFFFFF, 0x0000FFFF, 3));
}

// Low mode: premultiplied alpha against the depth the opaque phase wrote. An
// opaque white trail stands at distance 4 right of the centre.
TEST_F(FxRenderTest, LowModeBlendsPremultipliedAgainstTheSceneDepth) {
  start(0, true);
  int id = add_trail_fx(make_vec4(100, 20, 104, 1), _mm_setzero_ps(), make_vec4(0, 3, 0, 0), 0, 0, 0xFFFFFFFF);
  ASSERT_EQ(id, 0);
  set_trail_ramp(id, &kWhiteRamp);
  for (float x = 100.5f; x <= 104; x += 0.5f) add_trail_point(id, make_vec4(x, 20, 104, 1), _mm_setzero_ps(), make_vec4(0, 3, 0, 0));
  add_particle(true, 97, 20, 104, 0.5f, 0xFF00FF00);     // glow over the sky: added
  add_particle(false, 97, 20, 108, 0.4f, 0x80FF0000);    // blend over the sky: half red
  add_particle(false, 102.5f, 20, 110, 0.5f, 0xFFFF0000);  // behind the trail: hidden
  add_particle(false, 101.5f, 20, 103, 0.2f, 0x80FF0000);  // in front of it: half red over white
  std::vector<uint32_t> img = drawn();
  struct Case {
    float x, y, z;
    uint32_t argb;
    const char* what;
  } cases[] = {{97, 20, 104, 0x0000FFFF, "glow"},
               {97, 20, 108, 0x00800080, "blend"},
               {102.5f, 20, 110, 0x00FFFFFF, "behind the trail"},
               {101.5f, 20, 103, 0x00FF8080, "in front of the trail"}};
  EXPECT_EQ(img[0] & 0xFFFFFF, kBlue & 0xFFFFFF);
  for (const Case& c : cases)
    EXPECT_TRUE(near_argb(img[size_t(pixel(c.x, c.y, c.z))] & 0xFFFFFF, c.argb, 3))
        << c.what << " " << std::hex << img[size_t(pixel(c.x, c.y, c.z))];
  savePng("effects_low_depth.png", img, W, H);
}

// The default ramp along a 16-point ribbon: the segment touching the head is
// left out, the points between 0.75 and 0.99 of the way from the tail are
// drawn whole, and the coverage falls toward the tail.
TEST_F(FxRenderTest, DefaultRampFadesTheRibbonAtBothEnds) {
  start(0, true);
  int id = add_trail_fx(make_vec4(96, 20, 104, 1), _mm_setzero_ps(), make_vec4(0, 3, 0, 0), 0, 0, 0xFFFFFFFF);
  for (int k = 1; k < kTrailPoints; k++)
    add_trail_point(id, make_vec4(96 + 0.5f * float(k), 20, 104, 1), _mm_setzero_ps(), make_vec4(0, 3, 0, 0));
  std::vector<uint32_t> img = drawn();
  auto white = [&](float x, float y) { return near_argb(img[size_t(pixel(x, y, 104))] & 0xFFFFFF, 0x00FFFFFF, 3); };
  auto blue = [&](float x, float y) {
    return near_argb(img[size_t(pixel(x, y, 104))] & 0xFFFFFF, kBlue & 0xFFFFFF, 3);
  };
  int middle = 0, head = 0, tail = 0;
  for (float y = 18; y <= 22; y += 0.5f) {
    middle += white(102, y);
    head += blue(103.3f, y);
    tail += white(96.3f, y);
  }
  EXPECT_EQ(middle, 9);
  EXPECT_EQ(head, 9);
  EXPECT_LE(tail, 2);
}

// OIT: the quarter-size targets composited over the scene; the reduced depth
// hides particles behind the scene.
TEST_F(FxRenderTest, OitCompositesOverTheSceneAndHidesWhatIsBehindIt) {
  start(1, true);
  ASSERT_TRUE(common_fx_oit);
  add_particle(false, 100, 20, 105, 1, 0x80FF0000);
  add_particle(true, 97, 20, 106, 0.6f, 0xFF00FF00);
  struct Case {
    uint32_t depth;
    uint32_t blend, glow;
  } cases[] = {{0x00FFFFFF, 0x00800080, 0x0000FFFF}, {0x00000000, 0x000000FF, 0x000000FF}};
  for (const Case& c : cases) {
    fillTarget(depth_tex, c.depth);
    Texture* before = scene_color_tex;
    std::vector<uint32_t> img = drawn();
    EXPECT_NE(scene_color_tex, before);  // the composite became the scene's colour
    std::swap(scene_color_tex, postfx_screen_tex[0]);
    EXPECT_TRUE(near_argb(img[size_t(pixel(100, 20, 105))] & 0xFFFFFF, c.blend, 3))
        << std::hex << c.depth << " " << img[size_t(pixel(100, 20, 105))];
    EXPECT_TRUE(near_argb(img[size_t(pixel(97, 20, 106))] & 0xFFFFFF, c.glow, 3))
        << std::hex << c.depth << " " << img[size_t(pixel(97, 20, 106))];
  }
}

// More particles than one streaming buffer holds: every batch is drawn.
TEST_F(FxRenderTest, ParticlesPastOneWriterBufferAllAppear) {
  close_common_vb_writer();
  init_common_vb_writer(2, 10 * int(sizeof(FxParticleInstance)));
  start(0, true);
  for (int i = 0; i < 25; i++) add_particle(true, 98 + float(i % 5), 18 + float(i / 5), 108, 0.3f, 0xFFFFFFFF);
  std::vector<uint32_t> img = drawn();
  for (int i = 0; i < 25; i++) {
    uint32_t p = img[size_t(pixel(98 + float(i % 5), 18 + float(i / 5), 108))];
    EXPECT_TRUE(near_argb(p & 0xFFFFFF, 0x00FFFFFF, 3)) << i << " " << std::hex << p;
  }
}

// The sample script's bursts, a trail and a bolt in front of the sky after a
// few steps, at high quality (OIT) and low.
TEST_F(FxRenderTest, SampleScriptEffectsInFrontOfTheSky) {
  std::filesystem::create_directories(scratch_dir() + "test");
  write_text_file("test/fx.nut", read_binary_file(DATA_DIR "/test/fx.nut"));
  reset_file_watchers();
  init_file_watch(scratch_dir().c_str());
  init_sky();
  ASSERT_TRUE(resize_d3d(320, 240, false, false));
  fillTarget(depth_tex, 0x00FFFFFF);  // the reset lost the far depth
  for (int quality : {1, 0}) {
    start(quality, false);
    init_fx_script();
    __m128 up = make_vec4(0, 1, 0, 0);
    call_fx_script("fire_ball", make_vec4(98, 19, 106, 1), up, make_vec4(1, 0.6f, 0.2f, 1), 1);
    call_fx_script("smoke_puff", make_vec4(102, 18, 108, 1), up, make_vec4(0.5f, 0.5f, 0.5f, 1), 2);
    call_fx_script("spark_burst", make_vec4(100, 19, 105, 1), up, make_vec4(0.3f, 0.6f, 1, 1), 3);
    int trail = add_trail_fx(make_vec4(96, 17, 107, 1), _mm_setzero_ps(), make_vec4(0, 0.3f, 0, 0), 0.3f, 0, 0xFFFFC040);
    add_lightning_fx(make_vec4(97, 23, 110, 1), make_vec4(103, 16, 110, 1), make_vec4(0, -1, 0, 0), 0.15f, 0.5f, 1,
                     1, 0xFFC0D0FF, 0, 32);
    for (int step = 0; step < 6; step++) {
      add_trail_point(trail, make_vec4(96 + float(step), 17 + 0.4f * float(step), 107, 1), _mm_setzero_ps(),
                      make_vec4(0, 0.3f, 0, 0));
      MultiTask* task = update_common_fx(0.05f);
      task->process();
      delete task;
      update_fx_script(0.05f);
    }
    renderFrame(draw_sky_and_effects);
    std::vector<uint32_t> img = readTarget(scene_color_tex);
    if (common_fx_oit) std::swap(scene_color_tex, postfx_screen_tex[0]);
    reset_common_fx();
    renderFrame(draw_sky_and_effects);
    std::vector<uint32_t> sky = readTarget(scene_color_tex);
    int changed = 0;
    for (size_t i = 0; i < img.size(); i++) changed += !near_argb(img[i], sky[i], 4);
    EXPECT_GT(changed, int(img.size()) / 50) << quality;
    savePng(quality ? "effects_high.png" : "effects_low.png", img, d3d_wd, d3d_ht);
    release_fx_script();
    close_common_fx();
  }
  close_sky();
  close_file_watchers();
}

}  // namespace
