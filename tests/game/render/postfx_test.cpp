#include <cmath>

#include "appSettings.h"
#include "d3d_render.h"
#include "d3d_tables.h"
#include "postfx.h"
#include "sceneView.h"
#include "sky.h"
#include "textures.h"
#include "worldRenderFixture.h"

namespace {

TEST(PostfxMaths, BlurLevelsHalveUntilTheHeightDropsBelowEight) {
  struct Case {
    int w, h;
    bool ok;
    std::vector<std::pair<int, int>> levels;
  } cases[] = {
      {1920, 1080, true, {{960, 540}, {480, 270}, {240, 135}, {120, 67}, {60, 33}, {30, 16}, {15, 8}}},
      {64, 48, true, {{32, 24}, {16, 12}}},
      {40, 10, true, {{20, 5}}},  // level 0 is made whatever its height
      {1, 600, false, {}},        // a level would have no columns
      {600, 1, false, {}},
  };
  for (const Case& c : cases) {
    DynArray<BlurLevelSize> sizes;
    EXPECT_EQ(blur_cascade_sizes(c.w, c.h, sizes), c.ok) << c.w << "x" << c.h;
    if (!c.ok) continue;
    ASSERT_EQ(sizes.size(), int(c.levels.size())) << c.w << "x" << c.h;
    for (int i = 0; i < sizes.size(); i++) {
      EXPECT_EQ(sizes[i].width, c.levels[size_t(i)].first);
      EXPECT_EQ(sizes[i].height, c.levels[size_t(i)].second);
    }
  }
}

TEST(PostfxMaths, HistoryWeightFollowsJitterAndSpeed) {
  struct Case {
    float speed, jitter, w;
  } cases[] = {{0, 1, 0}, {0, 0, 0.1f}, {0, 0.5f, 0.05f}, {0.1f, 1, 0.2f}, {0.25f, 0, 0.5f}, {0.25f, 1, 0.5f}, {3, 0.3f, 0.5f}};
  for (const Case& c : cases) EXPECT_NEAR(taa_history_weight(c.speed, c.jitter), c.w, 1e-6) << c.speed << " " << c.jitter;
}

TEST(PostfxMaths, CameraCrossingTheWorldsEdgeMovesThePreviousTransformByTheWrap) {
  prev_cam_pos = make_vec4(511.9f, 10, 300, 1);
  cur_view_itm.r[3] = make_vec4(0.1f, 10.5f, 300, 1);
  __m128 d = postfx_camera_delta();
  EXPECT_NEAR(getx(d), 0.2f, 1e-4);
  EXPECT_NEAR(gety(d), 0.5f, 1e-6);
  EXPECT_NEAR(getz(d), 0, 1e-6);
  Matrix44 prev(make_vec4(1, 2, 3, 4), make_vec4(5, 6, 7, 8), make_vec4(9, 10, 11, 12), make_vec4(13, 14, 15, 16));
  Matrix44 m = taa_prev_transform(prev, cur_view_itm[3] - prev_cam_pos);
  // c = wrapped - raw = 512 on x: row 3 gains 512 x row 0.
  EXPECT_NEAR(getx(m[3]), 13 + 512 * 1, 1e-2);
  EXPECT_NEAR(getw(m[3]), 16 + 512 * 4, 1e-2);
  EXPECT_EQ(sign_mask(vcmp_eq(m[0], prev[0])), 15);
  // Back across the other way on z: c = -512 times row 2.
  m = taa_prev_transform(prev, make_vec4(0, 0, 511.8f, 0));
  EXPECT_NEAR(gety(m[3]), 14 - 512 * 10, 1e-2);
}

class PostfxTest : public WorldRenderTest {
 protected:
  void SetUp() override {
    WorldRenderTest::SetUp();
    gfx_quality = 1;
    use_ppaa = true;
    use_bloom = true;
    use_wireframe = false;
    taa_jitter_weight = 1;
    postfx_frame_color = vzero();
    init_postfx();
    sky_tex = get_texture("noise.dds", true);
    scene_color_tex = create_screen_render_target();
    scene_history_tex = create_screen_render_target();
    prev_glob_tm = cur_glob_tm;
    prev_cam_pos = cur_view_itm[3];
  }
  void TearDown() override {
    // The passes swap these with the screen textures: release whatever they hold now.
    release_texture(scene_color_tex);
    release_texture(scene_history_tex);
    scene_color_tex = scene_history_tex = nullptr;
    close_postfx();
    free_texture(sky_tex);
    sky_tex = nullptr;
    gfx_quality = 1;
    use_wireframe = false;
    WorldRenderTest::TearDown();
  }
};

TEST_F(PostfxTest, HighQualityBuildsTheCascadeAndResizeRebuildsIt) {
  ASSERT_EQ(blur_cascade.size(), 4);
  EXPECT_EQ(get_texture_width(blur_cascade[2]), 16);
  EXPECT_EQ(get_texture_height(blur_cascade[3]), 12);
  EXPECT_EQ(get_texture_format(blur_cascade[0]), TEXFMT_A16B16G16R16F);
  for (Texture* t : postfx_screen_tex) EXPECT_EQ(get_texture_width(t), W);
  gfx_quality = 0;
  postfx_after_screen_resize();
  EXPECT_TRUE(blur_cascade.empty());
}

TEST_F(PostfxTest, BackBufferTooSmallForALevelTurnsBloomOff) {
  const int sizes[][2] = {{1, 600}, {600, 1}, {1, 1}};
  for (const auto& size : sizes) {
    clear_test_log();
    d3d_wd = size[0], d3d_ht = size[1];
    postfx_after_screen_resize();
    d3d_wd = W, d3d_ht = H;
    EXPECT_TRUE(blur_cascade.empty()) << size[0] << "x" << size[1];
    EXPECT_NE(test_log().find("ERROR: failed to create RTs for the blur cascade"), std::string::npos);
  }
  postfx_after_screen_resize();
  EXPECT_EQ(blur_cascade.size(), 4);
}

void fill_scene_grey() {
  WorldRenderTest::fillTarget(scene_color_tex, 0xFF336699);
  WorldRenderTest::fillTarget(scene_history_tex, 0xFFFFFFFF);
  WorldRenderTest::fillTarget(postfx_screen_tex[3], 0x00FFFFFF);
  // White on sampler 1, which an unbound bloom slot would add.
  set_texture(1, scene_history_tex);
}

TEST_F(PostfxTest, WithoutBloomTheCompositeShowsTheSceneAndTheFrameColour) {
  struct Case {
    int quality;
    bool wireframe, bloom;
    __m128 frameColor;
    uint32_t expected;
  } cases[] = {
      {0, false, true, vzero(), 0x336699},  // empty cascade: the black texture
      {1, true, true, vzero(), 0x336699},   // wireframe: no TAA, no bloom
      {1, false, false, vzero(), 0x336699},
      {1, false, false, make_vec4(1, 0, 0, 0.25f), 0x664D73},  // frame colour laid over by its alpha
  };
  for (const Case& c : cases) {
    gfx_quality = c.quality;
    postfx_after_screen_resize();
    use_wireframe = c.wireframe;
    use_bloom = c.bloom;
    use_ppaa = false;
    postfx_frame_color = c.frameColor;
    renderFrame([] {
      fill_scene_grey();
      apply_postfx();
    });
    for (int at : {0, W * H / 2 + 7, W * H - 1})
      EXPECT_TRUE(near_argb(frame[size_t(at)] & 0xFFFFFF, c.expected, 1))
          << std::hex << frame[size_t(at)] << " quality " << c.quality << " wireframe " << c.wireframe;
  }
}

TEST_F(PostfxTest, WireframeSkipsTaaButSwapsTheHistory) {
  use_wireframe = true;
  Texture* taaTarget = postfx_screen_tex[0];
  Texture* before = scene_color_tex;
  renderFrame([] {
    fill_scene_grey();
    apply_postfx();
  });
  EXPECT_EQ(postfx_screen_tex[0], taaTarget);
  EXPECT_EQ(scene_history_tex, before);
}

// Bright grey glows; a deep blue sky, one channel past the threshold but dim
// as a whole, does not. Brightness is luminance, green counting most and blue
// least: a yellow glows where a light blue, brighter with the weights swapped,
// does not. The soft knee starts at a luminance of 0.7: a grey of 0.69 shows
// as it is, one of 0.74 already glows a little.
uint32_t bloom_scene;
TEST_F(PostfxTest, BloomBrightensWhatIsBright) {
  const struct {
    uint32_t scene;
    int rise;  // the least the green rises by; 0: the scene shows as it is
  } cases[] = {{0xFFE6E6E6, 20}, {0xFF3060F0, 0}, {0xFFE0E000, 20}, {0xFF8080FF, 0}, {0xFFB0B0B0, 0}, {0xFFBDBDBD, 4}};
  for (const auto& c : cases) {
    bloom_scene = c.scene;
    renderFrame([] {
      WorldRenderTest::fillTarget(scene_color_tex, bloom_scene);
      WorldRenderTest::fillTarget(postfx_screen_tex[3], 0x00FFFFFF);
      apply_postfx();
    });
    uint32_t got = frame[size_t(H / 2 * W + W / 2)];
    if (c.rise) {
      EXPECT_GT(channel(got, 8), channel(c.scene, 8) + c.rise) << std::hex << c.scene << " gave " << got;
      savePng("postfx_bloom.png", frame, W, H);
    } else {
      EXPECT_TRUE(near_argb(got & 0xFFFFFF, c.scene & 0xFFFFFF, 1)) << std::hex << c.scene << " gave " << got;
    }
  }
}

// A wide bright field, a grey just past the cut and a pale sky, glows by the
// same amount however many levels the cascade has (the back buffer's size
// sets them), and the pale sky does not turn white.
uint32_t field_scene;
TEST_F(PostfxTest, BloomOfAWideFieldKeepsItsBrightnessAtEveryCascadeSize) {
  use_ppaa = false;
  for (uint32_t scene : {0xFFC8C8C8u, 0xFFD0E0FFu}) {
    field_scene = scene;
    uint32_t first = 0;
    for (int scale : {1, 4}) {
      d3d_wd = W * scale, d3d_ht = H * scale;
      postfx_after_screen_resize();
      d3d_wd = W, d3d_ht = H;
      ASSERT_EQ(blur_cascade.size(), scale == 1 ? 4 : 8);
      renderFrame([] {
        WorldRenderTest::fillTarget(scene_color_tex, field_scene);
        WorldRenderTest::fillTarget(postfx_screen_tex[3], 0x00FFFFFF);
        apply_postfx();
      });
      uint32_t got = frame[size_t(H / 2 * W + W / 2)];
      EXPECT_GT(channel(got, 8), channel(scene, 8) + 10) << std::hex << scene << " gave " << got;
      EXPECT_FALSE(channel(got, 16) > 245 && channel(got, 8) > 245 && channel(got, 0) > 245)
          << std::hex << scene << " turned white: " << got << " with " << std::dec << blur_cascade.size() / 2 << " levels";
      if (scale == 1) first = got;
      else
        EXPECT_TRUE(near_argb(got, first, 2)) << std::hex << scene << ": " << first << " with 2 levels, " << got << " with 4";
    }
  }
  postfx_after_screen_resize();
}

struct TaaCase {
  float w;
  uint32_t expected;
};
TaaCase taa_case;

void run_taa() {
  WorldRenderTest::fillTarget(scene_color_tex, 0xFF204060);
  WorldRenderTest::fillTarget(scene_history_tex, 0xFFA0C0E0);
  WorldRenderTest::fillTarget(postfx_screen_tex[3], 0x00808080);
  set_render_target(postfx_screen_tex[0], 0, false);
  apply_taa(scene_color_tex, postfx_screen_tex[3], scene_history_tex, taa_case.w);
}

TEST_F(PostfxTest, TaaBlendsTheReprojectedHistoryByItsWeight) {
  const TaaCase cases[] = {{0, 0xFF204060}, {0.5f, 0xFF6080A0}, {0.25f, 0xFF406080}};
  for (const TaaCase& c : cases) {
    taa_case = c;
    renderFrame(run_taa);
    std::vector<uint32_t> out = readTarget(postfx_screen_tex[0]);
    ASSERT_EQ(out.size(), size_t(W * H));
    for (int at : {W + 1, W * H / 2 + W / 2, W * H - W - 2})
      EXPECT_TRUE(near_argb(out[size_t(at)], c.expected, c.w == 0 ? 0 : 1)) << std::hex << out[size_t(at)] << " w " << c.w;
  }
}

TEST_F(PostfxTest, TaaPassSwapsTheResultInAndRemembersTheCamera) {
  Texture* taaTarget = postfx_screen_tex[0];
  Texture* color0 = scene_color_tex;
  setCamera(make_vec4(3, 4, 5, 1), make_vec4(1, 0, 0, 0));
  renderFrame([] {
    fill_scene_grey();
    apply_postfx();
  });
  // TAA swapped its target in, then the finished frame became the history.
  EXPECT_EQ(scene_history_tex, taaTarget);
  EXPECT_EQ(postfx_screen_tex[0], color0);
  EXPECT_EQ(sign_mask(vcmp_eq(prev_cam_pos, make_vec4(3, 4, 5, 1))), 15);
  EXPECT_EQ(sign_mask(vcmp_eq(prev_glob_tm[2], cur_glob_tm[2])), 15);
}

}  // namespace
