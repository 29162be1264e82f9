#include "freeCamera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "appSettings.h"
#include "devTools.h"
#include "input.h"
#include "keyBindings.h"
#include "mainLoop.h"
#include "sceneView.h"
#include "window.h"

namespace {

float x_of(__m128 v) { return _mm_cvtss_f32(v); }
float comp(__m128 v, int i) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return f[i];
}

class FreeCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    freeCamHA = freeCamVA = 0;
    set_camera_pos(make_vec4(0, 0, 0, 1));
    cam_zoom = cam_zoom_prev = 1;
    reset_fly_control();
    isAppActive = true, mouse_over = true, mouse_blocked = false, use_imgui_devtools = false;
    invert_mouse_y = false, mouse_sensitivity = 1;
    reset_raw_mouse_delta();
  }
};

TEST_F(FreeCamera, InterpolationCrossesTheTorusEdgeTheShortWay) {
  struct Case {
    float from, to, t, expected;
  };
  const Case cases[] = {{511, 1, 0.05f, 513}, {1, 511, 0.05f, -1}, {511, 1, 0.025f, 512}, {10, 20, 0.025f, 15}, {0, 256, 0.05f, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    freeCamPosPrev = make_vec4(c.from, 3, c.from, 1);
    freeCamPos = make_vec4(c.to, 5, c.to, 1);
    Matrix44 m;
    calc_free_cam_tm(&m, c.t);
    EXPECT_NEAR(x_of(m.r[3]), c.expected, 1e-3);
    EXPECT_NEAR(comp(m.r[3], 2), c.expected, 1e-3);
    EXPECT_NEAR(comp(m.r[3], 1), 3 + 2 * c.t * 20, 1e-4);
  }
}

TEST_F(FreeCamera, AxesOfHeadingPitchAndBank) {
  Matrix44 m;
  calc_free_cam_tm(&m, 0);
  EXPECT_NEAR(comp(m.r[2], 2), 1, 1e-6);  // looks along +z
  EXPECT_NEAR(x_of(m.r[0]), 1, 1e-6);     // +x to the right
  EXPECT_NEAR(comp(m.r[1], 1), 1, 1e-6);
  freeCamVA = 1.5707964f;
  calc_free_cam_tm(&m, 0);
  EXPECT_NEAR(comp(m.r[2], 1), 1, 1e-6);  // straight up
  freeCamVA = 0, freeCamBank = 1.5707964f, freeCamBankPrev = 0;
  calc_free_cam_tm(&m, 0.05f);  // full bank at the end of the step: right turns into -up
  EXPECT_NEAR(comp(m.r[0], 1), -1, 1e-6);
  calc_free_cam_tm(&m, 0);
  EXPECT_NEAR(x_of(m.r[0]), 1, 1e-6);
}

TEST_F(FreeCamera, MouseLookWrapsClampsInvertsAndStepsAsideWhenBlocked) {
  struct Case {
    const char* what;
    int dx, dy;
    bool invert, blocked;
    float ha0, va0, ha, va;
  };
  const Case cases[] = {
      {"turns", 100, 200, false, false, 0, 0, -0.1f, -0.2f},
      {"inverted y looks down for up", 0, -200, true, false, 0, 0, 0, -0.2f},
      {"pitch clamps", 0, -5000, false, false, 0, 0, 0, 1.5707964f},
      {"heading wraps", -1000, 0, false, false, 6.0f, 0, 6.0f + 1.0f - 6.2831855f, 0},
      {"blocked mouse drops the motion", 100, 100, false, true, 0.5f, 0.5f, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freeCamHA = c.ha0, freeCamVA = c.va0, invert_mouse_y = c.invert, mouse_blocked = c.blocked;
    add_raw_mouse_delta(c.dx, c.dy);
    update_free_cam_look(0.05f);
    EXPECT_NEAR(freeCamHA, c.ha, 1e-5);
    EXPECT_NEAR(freeCamVA, c.va, 1e-5);
    EXPECT_EQ(mouse_look_active, !c.blocked);
    EXPECT_EQ(shouldHideMouse, !c.blocked);
    float dx, dy;
    get_raw_mouse_delta(&dx, &dy);
    EXPECT_EQ(dx, 0);
  }
}

TEST_F(FreeCamera, ZoomNarrowsTheViewAndReleasesWithinASecondThird) {
  cam_zoom = cam_zoom_prev = 8;
  time_ik = 0.5f;
  EXPECT_NEAR(get_camera_fov() * 180 / M_PI, 9.25, 1e-3);
  int steps = 0;
  while (cam_zoom > 1) {
    store_prev_camera_state(0.05f);
    update_free_cam_fly(0.05f);
    steps++;
  }
  EXPECT_LE(steps * 0.05f, 0.35f + 1e-6);
  store_prev_camera_state(0.05f);
  EXPECT_NEAR(get_camera_fov() * 180 / M_PI, 74, 1e-3);
}

TEST_F(FreeCamera, FrameColourAlphaFadesOutAtTheTwentyEighthStep) {
  cur_frame_color = make_vec4(-1, 0.5f, 2, 1);
  int step = 0;
  while (comp(cur_frame_color, 3) > 0) {
    store_prev_camera_state(0.05f);
    step++;
  }
  EXPECT_EQ(step, 28);
  EXPECT_EQ(x_of(cur_frame_color), 0);
  EXPECT_EQ(comp(cur_frame_color, 2), 2);
}

TEST_F(FreeCamera, ResetsKeepOrDropWhatTheyShould) {
  freeCamPos = make_vec4(5, 6, 7, 1);
  freeCamBank = freeCamBankPrev = 0.3f, cam_speed = cam_speed_prev = 2, cam_zoom = 4, cam_zoom_prev = 3;
  dash_dir = 1, dash_timer_back = 0.1f, mouse_look_active = true;
  reset_fly_control();
  EXPECT_EQ(x_of(freeCamPosPrev), 5);
  EXPECT_EQ(cam_zoom, 1);
  EXPECT_EQ(cam_zoom_prev, 3);
  EXPECT_EQ(freeCamBankPrev, 0);
  EXPECT_EQ(cam_speed_prev, 0);
  EXPECT_EQ(dash_dir, 0);
  EXPECT_EQ(dash_timer_back, 0);
  EXPECT_FALSE(mouse_look_active);
}

// The end-play task on a worker and the play mode's update on the main thread
// may publish at once: after they have met, the main thread takes the newest
// publication whole instead of waiting for good on one marked as being written.
// A round of two writers at once leaves that mark only now and then; many
// rounds show it.
TEST_F(FreeCamera, PublicationsFromTwoThreadsAtOnceLeaveOneWholeToTake) {
  static std::atomic<bool> applied;  // the reader below may outlive the test
  for (int round = 0; round < 200; round++) {
    std::atomic<bool> go{false};
    auto writer = [&go](float v) {
      while (!go.load()) std::this_thread::yield();
      __m128 pos = make_vec4(v, v, v, 1);
      for (int i = 0; i < 20000; i++) publish_followed_camera(&pos, &v);
    };
    std::thread a(writer, 1.0f), b(writer, 2.0f);
    go = true;
    a.join();
    b.join();
    // Taken on a thread of its own: a reader left waiting fails the test instead of hanging it.
    applied = false;
    std::thread([] {
      apply_followed_camera();
      applied = true;
    }).detach();
    for (int i = 0; i < 300 && !applied.load(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(applied.load()) << "round " << round << ": the reader waits on a publication marked as being written";
    const float x = comp(freeCamPos, 0);
    ASSERT_TRUE(x == 1 || x == 2) << x;
    ASSERT_TRUE(comp(freeCamPos, 1) == x && comp(freeCamPos, 2) == x && cam_speed == x) << "round " << round;
  }
}

}  // namespace
