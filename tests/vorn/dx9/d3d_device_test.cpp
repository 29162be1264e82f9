/*
 * Drives the device layer through start-up, failure, frames, resize and capture, and judges it by
 * the log, the device's recorded state and the call counters in scene_calls. Most tests begin on a
 * device that is already running at W by H, so they can resize, render or close at once. The
 * settings and results live in globals such as d3d_wd, isFullscreen and d3d_present_status, which
 * the tests write to set up a case and read to check it. Cases that end the process run as death
 * tests, where the exit code carries the result.
 */
#include "d3d_device.h"

#include <unistd.h>

#include <thread>

#include "appSettings.h"
#include "d3d_render.h"
#include "device_state.h"
#include "dx9_fixture.h"
#include "endRequest.h"
#include "misc/qy_errors.h"
#include "mtask/multiTask.h"
#include "startUpStop.h"
#include "window.h"

namespace {

using Device = Dx9Test;

// Positions of the lines in the log, in the order given; npos for a missing one.
bool in_order(const std::string& log, std::initializer_list<const char*> lines) {
  // Each search starts at the place of the last match, not after it, so the lines given must
  // differ from each other for the order to be proved. The first one missing from there on is
  // reported together with the whole log.
  size_t at = 0;
  for (const char* l : lines) {
    at = log.find(l, at);
    if (at == std::string::npos) {
      ADD_FAILURE() << "missing or out of order: " << l << "\nlog:\n" << log;
      return false;
    }
  }
  return true;
}

TEST_F(Device, StartUpLogsItsLines) {
  // The close comes first in the log: starting a device includes closing whatever device there
  // was.
  EXPECT_TRUE(in_order(test_log(), {"close d3d", "starting d3d in 64x48", "shader compiler available",
                                    "init d3d ok (64x48)"}));
  EXPECT_EQ(d3d_wd, W);
  EXPECT_EQ(d3d_ht, H);
  EXPECT_TRUE(d3d_use_flipex);
  EXPECT_EQ(d3d->state->params.SwapEffect, D3DSWAPEFFECT_FLIPEX);
  EXPECT_NE(scene_depth_surface, nullptr);
  EXPECT_NE(scene_color_surface, nullptr);
  EXPECT_NE(flush_query, nullptr);
}

TEST_F(Device, WithoutSceneTargetOnlyTheDepthSurfaceIsMade) {
  // init_d3d runs here on top of a device that already has both surfaces, so the null colour
  // surface also shows that the old one was dropped and not carried over.
  d3d_no_scene_target = true;
  ASSERT_TRUE(init_d3d(window, W, H));
  d3d_no_scene_target = false;
  EXPECT_EQ(scene_color_surface, nullptr);
  ASSERT_NE(scene_depth_surface, nullptr);
  EXPECT_EQ(scene_depth_surface->desc.Format, D3DFMT_D24S8);
  EXPECT_EQ(scene_depth_surface->desc.Width, UINT(W));
}

// The log is cleared after the close, so what it holds comes from the failing call alone. Code
// 8876086C is D3DERR_INVALIDCALL. The last "close d3d" must follow the error line, which shows
// that a failed creation cleans up after itself.
TEST_F(Device, CreationFallsBackThroughDiscardAndSoftwareThenFails) {
  close_d3d();
  clear_test_log();
  EXPECT_FALSE(init_d3d(nullptr, W, H));  // the layer refuses a device without a window
  EXPECT_TRUE(in_order(test_log(), {"failed FLIPEX, trying DISCARD", "failed HARDWARE_VERTEXPROCESSING, trying software one",
                                    "error creating d3d device, code 8876086C", "close d3d"}));
  EXPECT_EQ(test_log().find("starting d3d"), std::string::npos);
  EXPECT_EQ(d3d, nullptr);
  EXPECT_EQ(d3d_object, nullptr);
  // With no device, rendering and presenting report false and do not touch the null pointer.
  EXPECT_FALSE(render_d3d(0));
  EXPECT_FALSE(present_frame(false));
}

// Exits 1 when the failed device stopped the start-up at once, 2 when it
// stopped it after retrying, 0 when the start-up went on.
void fail_a_device_in_a_start_up_asked_to_end(int width, int height) {
  // Runs in the child process of a death test. The thread, the stoppable start-up and the end
  // request must all be in place before init_d3d is called, since its failure is what looks at
  // them. The null window is what makes the creation fail.
  close_d3d();
  clear_test_log();
  main_thread_id = std::this_thread::get_id();
  begin_stoppable_start_up();
  note_end_request();
  try {
    init_d3d(nullptr, width, height);
  } catch (const StartUpStopped&) {
    // The retry with DISCARD logs a line, so its absence tells that the exception came at the
    // first failure. _exit leaves without running destructors or exit handlers, so nothing can
    // replace the code.
    _exit(test_log().find("trying DISCARD") == std::string::npos ? 1 : 2);
  }
  _exit(0);
}

// The device fails where the window was destroyed from outside, which asked
// the program to end: the start-up gives way, with no retry and no fatal error.
TEST_F(Device, ADeviceThatFailsInAStartUpAskedToEndStopsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern matches whatever the child prints; the exit code alone decides.
  EXPECT_EXIT(fail_a_device_in_a_start_up_asked_to_end(W, H), ::testing::ExitedWithCode(1), "");
}

// Needs no device. For 790x610 the 800x600 modes are nearest; of their rates 60, 75, 75 and 60 the
// highest stands at indices 2 and 3, and the later one, 3, wins. A size beyond the list,
// 4000x3000, gets the largest mode, and 0x0 the smallest.
TEST(DisplayModes, NearestModeWithHighestRefreshAndLaterOnTies) {
  auto m = [](UINT w, UINT h, UINT hz) {
    return D3DDISPLAYMODEEX{sizeof(D3DDISPLAYMODEEX), w, h, hz, D3DFMT_X8R8G8B8, D3DSCANLINEORDERING_PROGRESSIVE};
  };
  const D3DDISPLAYMODEEX modes[] = {m(640, 480, 60), m(800, 600, 60), m(800, 600, 75), m(800, 600, 75),
                                    m(800, 600, 60), m(1024, 768, 120), m(1920, 1080, 60)};
  struct Row {
    int w, h, best;
  };
  const Row rows[] = {{800, 600, 3}, {640, 480, 0}, {1000, 700, 5}, {4000, 3000, 6}, {0, 0, 0}, {790, 610, 3}};
  for (const Row& r : rows) EXPECT_EQ(best_display_mode(modes, 7, r.w, r.h), r.best) << r.w << "x" << r.h;
  D3DDISPLAYMODEEX skipped[] = {m(800, 600, 60), m(800, 600, 144)};
  // At 144 Hz this entry would win over index 0 if its zero Size did not rule it out.
  skipped[1].Size = 0;  // did not enumerate
  EXPECT_EQ(best_display_mode(skipped, 2, 800, 600), 0);
}

TEST_F(Device, FullscreenWithoutASizeTakesTheDesktopMode) {
  D3DDISPLAYMODEEX desktop = {sizeof desktop, 0, 0, 0, D3DFMT_UNKNOWN, D3DSCANLINEORDERING_UNKNOWN};
  ASSERT_EQ(d3d_object->GetAdapterDisplayModeEx(0, &desktop, nullptr), D3D_OK);
  // Both settings are globals, so they are switched on for the single call and put back before the
  // checks.
  isFullscreen = true;
  app_use_vsync = true;
  D3DPRESENT_PARAMETERS pp;
  D3DDISPLAYMODEEX mode;
  int w = 0, h = 0;
  // The size goes in as 0x0 by reference and comes back as the size chosen.
  fill_present_params(pp, mode, w, h);
  isFullscreen = false;
  app_use_vsync = false;
  EXPECT_EQ(w, int(desktop.Width));
  EXPECT_EQ(h, int(desktop.Height));
  EXPECT_EQ(mode.Width, desktop.Width);
  EXPECT_EQ(mode.Height, desktop.Height);
  EXPECT_EQ(pp.BackBufferWidth, desktop.Width);
  EXPECT_EQ(pp.Windowed, FALSE);
  // A windowed start uses FLIPEX, as the start-up test shows, while fullscreen takes DISCARD.
  EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(pp.PresentationInterval, UINT(D3DPRESENT_INTERVAL_ONE));
  // Direct3D 9Ex wants the fullscreen mode and the present parameters to agree on size and refresh
  // rate.
  EXPECT_EQ(pp.FullScreen_RefreshRateInHz, mode.RefreshRate);
  EXPECT_NE(test_log().find("best mode #0: "), std::string::npos);
}

TEST_F(Device, FrameCallsTheSceneBetweenBeginAndEnd) {
  scene_calls.onRender = [] {
    // The starting values differ from the expected ones, so a read that fails cannot pass.
    DWORD cull = 0, lighting = 1;
    d3d->GetRenderState(D3DRS_CULLMODE, &cull);
    d3d->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
    EXPECT_EQ(lighting, DWORD(FALSE));
    EXPECT_TRUE(d3d->state->inScene);
  };
  // Mode 0 turns culling off. The callback still sees CCW, so render_d3d must set its own states
  // before it calls the scene.
  set_cull_mode(0);
  EXPECT_TRUE(render_d3d(0.025f));
  EXPECT_EQ(scene_calls.beforeRender, 1);
  EXPECT_EQ(scene_calls.render, 1);
  EXPECT_FLOAT_EQ(scene_calls.lastT, 0.025f);
  EXPECT_FALSE(d3d->state->inScene);
  EXPECT_TRUE(present_frame(false));
  EXPECT_EQ(d3d_present_status, S_OK);
  flush_gpu();
  EXPECT_TRUE(render_d3d(0));
  EXPECT_EQ(scene_calls.render, 2);
}

TEST_F(Device, OccludedPresentStopsFramesUntilTheDeviceIsFine) {
  // Stands in for a present that found the window covered. render_d3d then returns before any
  // scene callback, until check_d3d_device finds the device fine and sets the status back to S_OK.
  d3d_present_status = S_PRESENT_OCCLUDED;
  EXPECT_FALSE(render_d3d(0));
  EXPECT_EQ(scene_calls.beforeRender, 0);
  EXPECT_TRUE(check_d3d_device());
  EXPECT_EQ(d3d_present_status, S_OK);
  EXPECT_TRUE(render_d3d(0));
  EXPECT_EQ(scene_calls.render, 1);
}

TEST_F(Device, ResizeResetsAndRecreatesTheScreenSizedResources) {
  ASSERT_TRUE(resize_d3d(80, 60, false, false));
  EXPECT_TRUE(in_order(test_log(), {"=== resizing d3d to 80x60 windowed", "resized d3d to 80x60 windowed"}));
  EXPECT_EQ(d3d_wd, 80);
  EXPECT_EQ(d3d_ht, 60);
  EXPECT_EQ(scene_calls.afterResize, 1);
  EXPECT_EQ(d3d->state->backBuffer->desc.Width, 80u);
  ASSERT_NE(scene_depth_surface, nullptr);
  EXPECT_EQ(scene_depth_surface->desc.Width, 80u);
  EXPECT_EQ(scene_color_surface->desc.Height, 60u);
  EXPECT_NE(flush_query, nullptr);
  EXPECT_FALSE(d3d_resizing);
  // The sampler defaults must hold after a resize as they do after start-up; 0 is not the linear
  // filter, so only a real read passes.
  DWORD filter = 0;
  d3d->GetSamplerState(0, D3DSAMP_MAGFILTER, &filter);
  EXPECT_EQ(filter, DWORD(D3DTEXF_LINEAR));
}

TEST_F(Device, WindowedResizeToZeroKeepsTheSizeWithoutAReset) {
  EXPECT_TRUE(resize_d3d(0, 0, false, false));
  EXPECT_EQ(test_log().find("=== resizing"), std::string::npos);
  EXPECT_EQ(scene_calls.afterResize, 0);
  // One zero is enough to keep the current size: the height of 30 is dropped as well, and the log
  // shows 64x48.
  EXPECT_TRUE(resize_d3d(0, 30, false, true));  // forced: a reset at the current size
  EXPECT_NE(test_log().find("=== resizing d3d to 64x48 windowed"), std::string::npos);
  EXPECT_EQ(d3d_wd, W);
}

TEST_F(Device, NestedResizeReturnsFalse) {
  // Static, so that the lambda can write it without a capture. It starts true, so only the inner
  // call can make it false.
  static bool nested = true;
  scene_calls.onAfterResize = [] { nested = resize_d3d(100, 100, false, true); };
  EXPECT_TRUE(resize_d3d(90, 70, false, false));
  EXPECT_FALSE(nested);
  // The outer size stands, and the callback ran once: the refused inner call, though forced,
  // neither changed the size nor called back.
  EXPECT_EQ(d3d_wd, 90);
  EXPECT_EQ(scene_calls.afterResize, 1);
}

TEST_F(Device, FailedResetTurnsFlipExOffForTheNextReset) {
  ASSERT_EQ(d3d->BeginScene(), D3D_OK);  // the layer refuses a reset inside a scene
  EXPECT_FALSE(resize_d3d(72, 40, false, false));
  EXPECT_NE(test_log().find("Reset failed (code 0x8876086C)"), std::string::npos);
  EXPECT_FALSE(d3d_use_flipex);
  EXPECT_EQ(scene_depth_surface, nullptr);  // released until a reset succeeds
  // The scene has to be closed before the second resize, or the layer would refuse that reset too.
  d3d->EndScene();
  EXPECT_TRUE(render_d3d(0));  // no frame queries left to wait on
  ASSERT_TRUE(resize_d3d(72, 40, false, false));
  EXPECT_EQ(d3d->state->params.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_NE(scene_depth_surface, nullptr);
}

TEST_F(Device, ImmediateFramePumpsMessagesAndDrawsTheSplash) {
  render_immediate_frame();
  EXPECT_EQ(poll_calls, 1);
  EXPECT_EQ(scene_calls.splash, 1);
  // Without a device the messages are still pumped, so the poll count goes to 2 while the splash
  // count stays at 1.
  close_d3d();
  render_immediate_frame();
  EXPECT_EQ(poll_calls, 2);
  EXPECT_EQ(scene_calls.splash, 1);
}

// Once a fatal error is entered, on any thread, the device starts no reset
// and draws no splash: the close will free it. Messages are still pumped.
TEST_F(Device, AfterAFatalErrorNoResetStartsAndNoSplashIsDrawn) {
  fatal_error_happened = true;
  bool resized = resize_d3d(80, 60, false, false);
  render_immediate_frame();
  // Put back before the checks, so that the flag does not reach the teardown or later tests. The
  // results are kept in locals for that reason.
  fatal_error_happened = false;
  EXPECT_FALSE(resized);
  EXPECT_EQ(d3d_wd, W);
  EXPECT_EQ(scene_calls.afterResize, 0);
  EXPECT_EQ(poll_calls, 1);
  EXPECT_EQ(scene_calls.splash, 0);
}

// Wherever the window stands, the capture holds the frame's visible part, from
// its first pixel to its last (offscreen too, where nothing is shown).
TEST_F(Device, FrontBufferCaptureCoversTheVisibleClientArea) {
  set_back_buffer_target();
  clear_view_color(0xFF336699);
  ASSERT_TRUE(present_frame(true));
  struct Case {
    // At (-10, -5) the 64x48 window loses 10 columns on the left and 5 rows at the top, which
    // leaves 54x43.
    int x, y, w, h;
  } cases[] = {{0, 0, W, H}, {30, 20, W, H}, {-10, -5, W - 10, H - 5}};
  for (const Case& c : cases) {
    move_window(window, c.x, c.y);
    int w = 0, h = 0, pitch = 0;
    uint8_t* p = capture_front_buffer(w, h, pitch);
    ASSERT_NE(p, nullptr) << c.x << "," << c.y;
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    // The pitch counts bytes and may be more than w * 4, so the last pixel is found by rows: for
    // 54x43 it is at 42 * pitch + 212.
    for (uint8_t* px : {p, p + (h - 1) * pitch + (w - 1) * 4}) {
      EXPECT_EQ(px[0], 0x99) << c.x << "," << c.y;  // blue, green, red, alpha
      EXPECT_EQ(px[1], 0x66);
      EXPECT_EQ(px[2], 0x33);
      EXPECT_EQ(px[3], 0xFF);
    }
  }
  int w = 0, h = 0, pitch = 0;
  // 64 pixels wide and 1000 to the left, the window has no visible part, and the capture gives
  // null.
  move_window(window, -1000, 0);
  EXPECT_EQ(capture_front_buffer(w, h, pitch), nullptr);
  release_front_buffer_capture();
}

}  // namespace
