/*
 * Checks the fullscreen switch and the centring of a rectangle in the work area. A switch takes
 * two steps: set_fullscreen leaves a pending flag, then apply_window_mode makes exactly one resize
 * call, read back from resize_calls. The state is global, so each case sets its inputs anew.
 */
#include "window.h"

#include <gtest/gtest.h>

#include "appSettings.h"
#include "doubles.h"

namespace {

struct ModeCase {
  bool fullscreenNow;
  bool want;
  int screenWd, screenHt;
  int savedWd, savedHt;
  ResizeCall expected;
};

// No window exists here: the switch is seen through the device calls.
TEST(Window, ModeSwitchAsksTheDeviceForTheRightSize) {
  // Leaving fullscreen expects the saved client size, else the screen size, else 320 x 240, half
  // of the 640 x 480 device size set below.
  const ModeCase cases[] = {
      {false, true, 800, 600, 0, 0, {800, 600, true, true}},
      {false, true, 0, 0, 0, 0, {0, 0, true, true}},
      {true, false, 800, 600, 1024, 768, {1024, 768, false, true}},
      {true, false, 800, 600, 0, 0, {800, 600, false, true}},
      {true, false, 0, 0, 0, 0, {320, 240, false, true}},
  };
  app_hwnd = nullptr;
  for (const ModeCase& c : cases) {
    isFullscreen = c.fullscreenNow;
    app_screen_wd = c.screenWd, app_screen_ht = c.screenHt;
    saved_client_size[0] = c.savedWd, saved_client_size[1] = c.savedHt;
    d3d_wd = 640, d3d_ht = 480;
    resize_calls.clear();
    set_fullscreen(c.want);
    EXPECT_TRUE(window_mode_change_pending);
    apply_window_mode();
    ASSERT_EQ(resize_calls.size(), 1u);
    EXPECT_EQ(resize_calls[0], c.expected);
    EXPECT_EQ(isFullscreen, c.want);
  }
  window_mode_change_pending = false;
  isFullscreen = false;
  app_screen_wd = app_screen_ht = 0;
}

TEST(Window, CentredRectangleInTheWorkArea) {
  WinRect area = win_get_work_area();
  WinRect r = centred_window_rect(100, 50);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 50);
  if (area.right > area.left) {
    EXPECT_EQ(r.left, area.left + (area.right - area.left - 100) / 2);
  }
}

}  // namespace
