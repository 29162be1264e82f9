/*
 * Checks that showing the splash stores its text and progress and draws a frame at once, and that
 * the progress bar covers the right pixels. The pixel test sets the shared splash values directly,
 * renders through the scene hook, presents, and only then captures the front buffer.
 */
#include "splash.h"

#include "d3d_render.h"
#include "font.h"
#include "font_frame.h"

namespace {

using SplashFrame = FontFrameTest;

TEST_F(SplashFrame, ShowSplashDrawsAFrameAtOnce) {
  show_splash("Loading...", 0.25f);
  EXPECT_STREQ(splash_text.buf, "Loading...");
  EXPECT_EQ(splash_progress, 0.25f);
  EXPECT_EQ(scene_calls.splash, 1);
  show_splash(nullptr, -1);
  EXPECT_STREQ(splash_text.buf, "");
  std::string tooLong(256, 'x');
  EXPECT_EXIT(show_splash(tooLong.c_str(), 0), ::testing::ExitedWithCode(100), "failed ASSERT\\(l<BS\\)");
}

void draw_splash() { render_basic_splash(); }

TEST_F(SplashFrame, ProgressBarFillsItsShare) {
  ASSERT_TRUE(resize_d3d(256, 192, false, true));
  ASSERT_EQ(d3d_ht, 192);
  splash_text.set("");
  splash_progress = 0.5f;
  scene_calls.onRender = draw_splash;
  ASSERT_TRUE(render_after_gpu_idle());
  ASSERT_TRUE(present_frame(true));
  int w = 0, h = 0, pitch = 0;
  uint8_t* p = capture_front_buffer(w, h, pitch);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(h, 192);
  // Rows are counted from the far end of the capture, so y 0 is its last row. p and pitch are held
  // by reference, so the second capture is read too.
  auto pixel = [&](int x, int y) { return reinterpret_cast<uint32_t*>(p + (191 - y) * pitch)[x]; };
  // Scale 1, cells of 8: the bar is 12 high from y 24, a quarter screen wide from x 96.
  struct Probe {
    int x, y;
    uint32_t argb;
  };
  // The bar spans x 96 to 159; half of its 64 pixels is 32, so 127 is the last filled column.
  const Probe probes[] = {{96, 24, 0xFF32960A}, {127, 35, 0xFF32960A}, {128, 24, 0xFF000000}, {159, 35, 0xFF000000},
                          {160, 30, 0xFF000A28}, {95, 30, 0xFF000A28}, {100, 36, 0xFF000A28}, {100, 23, 0xFF000A28}};
  for (const Probe& pr : probes) EXPECT_EQ(pixel(pr.x, pr.y), pr.argb) << pr.x << "," << pr.y;
  release_front_buffer_capture();
  // A negative progress draws no bar, leaving background where the filled part was.
  splash_progress = -1;
  ASSERT_TRUE(render_after_gpu_idle());
  ASSERT_TRUE(present_frame(true));
  p = capture_front_buffer(w, h, pitch);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(pixel(100, 30), 0xFF000A28u);
  release_front_buffer_capture();
}

}  // namespace
