// The frame driver's grey frame and the loading screen, read back from a
// headless device at 640 x 480.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "distFont.h"
#include "dynVB.h"
#include "font.h"
#include "frameDriver.h"
#include "appSettings.h"
#include "gameKeys.h"
#include "input.h"
#include "physfs.h"
#include "window.h"
#include "gen/gameobjWorldState.h"
#include "loadingScreen.h"
#include "postfx.h"
#include "sceneShaders.h"
#include "sceneView.h"
#include "uiPrimitives.h"
#include "worldRenderFixture.h"

namespace {

const int SW = 640, SH = 480;

class SceneRender : public WorldRenderTest {
 protected:
  void SetUp() override {
    WorldRenderTest::SetUp();
    mkdir((scratch_dir() + "ui").c_str(), 0755);
    // The GUI assets are copied into the scratch folder because the tests load them by relative
    // path; the ui folder has to exist before this loop writes into it.
    for (const char* f : {"font.tga", "ui/font.fnt", "ui/font.dds", "ui/icons.lst", "ui/icons.dds"})
      write_text_file(f, read_binary_file(std::string(WORLD_DATA_DIR) + f));
    resize_window(window, SW, SH);
    ASSERT_TRUE(resize_d3d(SW, SH, false, true));
    scene_color_tex = create_screen_render_target();
    blur_shader = create_shader("blur.sh", nullptr);
    init_postfx();
    init_common_vb_writer(4, 0x40000);
    init_font();
    init_dist_fonts();
    init_dist_icons();
    init_rounded_box_render();
    init_ui_image_render();
    init_ui_image_state(ui_image_state, nullptr, nullptr);
    // The loading screen keeps its state in globals that outlive a test, so each test starts with
    // no background grabbed and the logo still to be shown.
    loading_bg = nullptr;
    loading_bg_grabbed = loading_bg_fresh = false;
    logo_pending = true;
  }
  // Undoes SetUp before the base fixture's own TearDown; the shader and texture globals are nulled
  // so that nothing left over points at a released object.
  void TearDown() override {
    default_font.clear();
    ui_icons.clear();
    close_dist_fonts();
    close_font();
    close_common_vb_writer();
    close_postfx();
    destroy_shader(blur_shader);
    blur_shader = nullptr;
    release_texture(scene_color_tex);
    scene_color_tex = nullptr;
    WorldRenderTest::TearDown();
  }
  // Left to each test to call, since one test needs the GUI font to be absent.
  void loadGuiAssets() {
    ASSERT_TRUE(default_font.load("ui/font.fnt"));
    ASSERT_TRUE(ui_icons.load("ui/icons.lst"));
  }
  // Rows lie one after another, SW texels each, so at(2, 2) reads frame[1282]; the mask drops
  // alpha. x and y must lie inside 640 x 480, as nothing checks them.
  uint32_t at(int x, int y) const { return frame[size_t(y * SW + x)] & 0xFFFFFF; }
};

// The back buffer cleared to one colour, then a loading frame drawn over it.
uint32_t backdrop;
void loading_frame_over_backdrop() {
  set_back_buffer_target();
  clear_view_color(0xFF000000 | backdrop);
  render_loading_frame();
}

TEST_F(SceneRender, WithoutTwoStatesTheWorldIsAGreyFrame) {
  renderFrame([] { render_world(0.02f); });
  // Reads the scene's own target, not the back buffer; ASSERT stops at the first wrong texel
  // instead of reporting each one.
  for (uint32_t texel : readTarget(scene_color_tex)) ASSERT_EQ(texel & 0xFFFFFF, 0x333333u);
}

TEST_F(SceneRender, WithoutTheGuiFontTheLoadingScreenIsThePlainSplash) {
  renderFrame([] { draw_loading_screen("Loading...", -1); });
  EXPECT_EQ(at(0, 0), 0x000a28u);
}

TEST_F(SceneRender, TheFirstLoadingScreenIsTheLogoAndTheNextTheTintedLastFrame) {
  loadGuiAssets();
  backdrop = 0xFFFFFF;
  renderFrame(loading_frame_over_backdrop);
  savePng("loading-logo.png", frame, SW, SH);
  EXPECT_TRUE(near_argb(at(2, 2), 0x112255, 2)) << std::hex << at(2, 2);
  // The project's logo over the background, the maker's square in orange below it.
  EXPECT_FALSE(near_argb(at(SW / 2, SH * 19 / 100), 0x112255, 40)) << std::hex << at(SW / 2, SH * 19 / 100);
  // Integer arithmetic puts this sample at x = 320 + 38 = 358, y = 326.
  EXPECT_TRUE(near_argb(at(SW / 2 + SH * 8 / 100, SH * 68 / 100), 0xFF6A00, 8))
      << std::hex << at(SW / 2 + SH * 8 / 100, SH * 68 / 100);
  // A second loading screen without a world frame between keeps the first grab.
  backdrop = 0xFF0000;
  renderFrame(loading_frame_over_backdrop);
  EXPECT_TRUE(near_argb(at(2, 2), 0x112255, 2)) << std::hex << at(2, 2);
  // After a world frame the last frame comes back blurred and tinted bluish.
  loading_bg_grabbed = false;
  // White makes the expected colour the tint itself: 0xB3CCE6 is about 0.7, 0.8 and 0.9 of full
  // red, green and blue.
  backdrop = 0xFFFFFF;
  renderFrame(loading_frame_over_backdrop);
  savePng("loading-blurred.png", frame, SW, SH);
  EXPECT_TRUE(near_argb(at(SW / 2, 20), 0xB3CCE6, 3)) << std::hex << at(SW / 2, 20);
}

TEST_F(SceneRender, WithoutABackgroundTheScreenIsDarkBlueWithTheBarBelowTheText) {
  loadGuiAssets();
  logo_pending = false;
  // Bar: 14 pixels high from row 453, columns 240 to 400.
  struct Case {
    float progress;
    uint32_t left, right;  // pixels at a quarter and three quarters of the bar
  };
  // Negative progress draws no bar, so both samples show the background; 0 draws an empty, darker
  // bar. At 0.5 the fill ends at column 320, between the samples at 280 and 360.
  const Case cases[] = {{-1, 0x001133, 0x001133}, {0, 0x00040B, 0x00040B}, {0.5f, 0xCCCCCC, 0x00040B}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    // Static, so that the lambda can read it without a capture.
    static float progress;
    progress = c.progress;
    renderFrame([] { draw_loading_screen("", progress); });
    EXPECT_EQ(at(5, 5), 0x001133u);
    EXPECT_TRUE(near_argb(at(280, 460), c.left, 6)) << std::hex << at(280, 460);
    EXPECT_TRUE(near_argb(at(360, 460), c.right, 6)) << std::hex << at(360, 460);
  }
  savePng("loading-bar.png", frame, SW, SH);
}

TEST_F(SceneRender, PrintScreenWritesAPngUnderShotsEvenWithoutDeveloperKeys) {
  renderFrame([] { draw_loading_screen("", -1); });
  // A picture left by an earlier run would otherwise pass the test.
  std::filesystem::remove_all(scratch_dir() + "shots");
  ASSERT_TRUE(PHYSFS_setWriteDir(scratch_dir().c_str()));
  isAppActive = true;
  use_dev_tools = false;
  memset(key_table, 0, sizeof key_table);
  key_table[0x2C] = 2;  // went up this step
  handle_game_keys(false);
  key_table[0x2C] = 0;
  bool png = false;
  // Iterating a missing folder would throw; this way a missing shot is an ordinary failed
  // expectation.
  if (std::filesystem::exists(scratch_dir() + "shots"))
    for (const auto& e : std::filesystem::directory_iterator(scratch_dir() + "shots"))
      png = png || e.path().extension() == ".png";
  EXPECT_TRUE(png);
}

}  // namespace
