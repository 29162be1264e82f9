/*
 * Checks the numbers a frame is built from: the sub-pixel jitter and its weight, the projection
 * matrix, the world clock, and the loading screen's text, progress and spinner angle. The frame
 * tests set globals such as taa_index and time_ik directly, call one function and compare the
 * result with worked values. The loading tests instead go through show_progress and read the
 * shared text and progress under loading_mutex, once with worker threads writing at the same time.
 */
#include "frameDriver.h"

#include <cmath>
#include <thread>
#include <vector>

#include "gen/gameobjWorldState.h"
#include "loadingScreen.h"
#include "mainLoop.h"
#include "sceneFixture.h"

namespace {

using FrameDriver = SceneTest;

// Entry i holds element i + 1 of the sequence, so the unusable element 0 is skipped. For index 63
// that is 64: in base 2 it mirrors to 1/128 = 0.007813, in base 3 (2101) to 1/3 + 1/27 + 2/81 =
// 0.395062.
TEST_F(FrameDriver, TheJitterPatternIsHaltonTwoAndThreeToSixDecimals) {
  struct Case {
    int index;
    float x, y;
  };
  const Case cases[] = {{0, 0.5f, 0.333333f}, {1, 0.25f, 0.666667f}, {2, 0.75f, 0.111111f}, {63, 0.007813f, 0.395062f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_FLOAT_EQ(taa_pattern[c.index][0], c.x);
    EXPECT_FLOAT_EQ(taa_pattern[c.index][1], c.y);
  }
}

// The offset is (2 * pattern - 1) * radius: at index 1 with radius 2, x is (0.5 - 1) * 2 = -1. The
// weight ignores the radius; the rows fit exp(-5.15 * r * r) with r taken before scaling.
TEST_F(FrameDriver, JitterAndItsWeightAtFixedIndices) {
  struct Case {
    int index;
    float radius;
    bool jitters;
    float jx, jy, weight;
    int next;
  };
  const Case cases[] = {
      {0, 1, true, 0, -0.333334f, 0.564112f, 1},
      {1, 2, true, -1, 0.666668f, 0.155575f, 2},
      {63, 1, true, -0.984374f, -0.209876f, 0.005409f, 0},  // wraps to the start
      {5, 0, false, 0, 0, 1, 5},                            // no radius: no jitter, no division by zero
      {5, -1, false, 0, 0, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    taa_index = c.index, taa_radius = c.radius;
    // Left unset on purpose of the check: the outputs must be written even when the call returns
    // false, as 0, 0 and weight 1.
    float jx, jy, w;
    EXPECT_EQ(next_taa_jitter(jx, jy, w), c.jitters);
    EXPECT_NEAR(jx, c.jx, 1e-5);
    EXPECT_NEAR(jy, c.jy, 1e-5);
    EXPECT_NEAR(w, c.weight, 1e-4);
    EXPECT_EQ(taa_index, c.next);
  }
  // These are globals, so the start values are put back for whatever runs next.
  taa_index = 0, taa_radius = 1;
}

TEST_F(FrameDriver, TheProjectionMapsDepthPointOneTo1024OntoZeroToOne) {
  Matrix44 p = scene_projection(1.2915436f, 1024, 768);
  float ys = 1 / tanf(1.2915436f / 2);
  EXPECT_FLOAT_EQ(gety(p.r[1]), ys);
  EXPECT_FLOAT_EQ(getx(p.r[0]), ys * 768 / 1024);
  EXPECT_FLOAT_EQ(getz(p.r[2]), 1024 / 1023.9f);
  EXPECT_FLOAT_EQ(getw(p.r[2]), 1);
  EXPECT_FLOAT_EQ(getz(p.r[3]), -0.1f * 1024 / 1023.9f);
  for (float z : {0.1f, 1024.0f}) {
    __m128 clip = transform4(make_vec4(0, 0, z, 1), p);
    EXPECT_NEAR(getz(clip) / getw(clip), z > 1 ? 1 : 0, 1e-6);
  }
}

// With both states present the time is blended by time_ik: halfway between 1199 and 1200 is
// 1199.5, or 59.975 s, which must read as 60 and so is not cut down to 59.
TEST_F(FrameDriver, TheClockReadsZeroUntilTwoStatesExist) {
  EXPECT_EQ(world_clock_seconds(), 0);
  GameObjWorldState* s = startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
  s->stateInfo.time = 1200;
  EXPECT_EQ(world_clock_seconds(), 0);  // only render_state_1
  render_state_0 = new GameObjWorldState(*s);
  world.world.addState(render_state_0);
  render_state_0->stateInfo.time = 1199;
  time_ik = 0.5f;
  EXPECT_EQ(world_clock_seconds(), 60);  // 1199.5 steps of 0.05 s
}

TEST(LoadingScreen, ShowProgressCopiesTheTextAndKeepsNoneForNullOrEmpty) {
  struct Case {
    const char* text;
    float progress;
    const char* kept;  // null: no text
  };
  const Case cases[] = {{"Generating world", 0.5f, "Generating world"}, {nullptr, -1, nullptr}, {"", 0, nullptr}};
  for (const Case& c : cases) {
    show_progress(c.text, c.progress);
    std::lock_guard<std::mutex> lock(loading_mutex);
    EXPECT_EQ(loading_text.len() == 0, c.kept == nullptr);
    if (c.kept) {
      EXPECT_STREQ(loading_text.ptr(), c.kept);
    }
    EXPECT_EQ(loading_progress, c.progress);
  }
}

TEST(LoadingScreen, WorkersReportProgressWhileFramesReadIt) {
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; w++)
    workers.emplace_back([w] {
      // Each worker reuses this one stack buffer for all its reports, so the text has to be copied
      // by show_progress before it returns.
      char text[32];
      for (int i = 0; i < 500; i++) {
        snprintf(text, sizeof text, "worker %d step %d", w, i);
        show_progress(text, float(i) / 500);
      }
    });
  for (int frame = 0; frame < 500; frame++) {
    std::lock_guard<std::mutex> lock(loading_mutex);
    // A reader sees either no text or one that begins like a whole report, and the highest
    // progress sent is 499 / 500.
    ASSERT_TRUE(loading_text.len() == 0 || strncmp(loading_text.ptr(), "worker ", 7) == 0);
    ASSERT_LT(loading_progress, 1);
  }
  for (std::thread& t : workers) t.join();
  // Clears the report only after the joins, so no late worker can write over it.
  show_progress(nullptr, -1);
}

TEST(LoadingScreen, TheSpinnerStartsAtAnAngleDrawnFromTheClock) {
  EXPECT_EQ(loading_start_angle(0), loading_start_angle(1));  // a zero clock counts as 1
  for (uint64_t ticks : {1ull, 12345ull, 0xFFFFFFFFFFFFull}) {
    float a = loading_start_angle(ticks);
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 6.2831855f);
  }
  EXPECT_NE(loading_start_angle(1), loading_start_angle(2));
}

}  // namespace
