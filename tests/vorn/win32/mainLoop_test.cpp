#include "mainLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "misc/qy_errors.h"
#include "misc/qy_time.h"
#include "window.h"

namespace {

const int64_t MS = 1000000;  // ticks of 1 ns

// The loop on a simulated clock: each double advances the clock by what its
// work would cost.
struct Sim {
  int64_t now = 1000 * MS;
  std::string trace;              // 'S' a step started, 'F' a frame drawn, 'P' presented
  std::vector<int64_t> stepTimes;  // clock at each step start
  std::vector<float> renderT;
  std::vector<int64_t> renderAt;  // clock at each frame start
  std::vector<float> frameDt;
  std::vector<int> sleeps;
  std::vector<int64_t> lagsAtSleep;
  std::vector<bool> presentWaits;
  int tasksRuns = 0, periodics = 0, maxSteps = 20;
  std::function<int64_t(int)> stepCost = [](int) { return 1 * MS; };
  int64_t frameCost = 2 * MS;
  bool presentOk = true, deviceOk = true, renderOk = true;
  bool failInFrame = false;     // another thread's fatal error comes while a frame is drawn
  bool quitInFrame = false;     // and the program is asked to end then
  int deviceUsesAfterFatal = 0;  // presents, device checks and frames begun after it
};
Sim* sim;

MainLoopCalls sim_calls() {
  MainLoopCalls c{};
  c.now = [] { return sim->now; };
  c.sleep_msec = [](int ms) {
    sim->sleeps.push_back(ms);
    sim->lagsAtSleep.push_back(sim->now - next_update_time);
    sim->now += ms * MS;
  };
  c.wait_for_scene_update = [] {};
  c.start_scene_update = [](float) {
    sim->trace += 'S';
    sim->stepTimes.push_back(sim->now);
    sim->now += sim->stepCost(int(sim->stepTimes.size()));
    if (int(sim->stepTimes.size()) >= sim->maxSteps) quit_requested = true;
  };
  c.process_input = [] {};
  c.poll_file_watchers = [] {};
  c.clear_input = [] {};
  c.apply_window_mode = [] {};
  c.begin_update_stats = [] {};
  c.periodic = [] { sim->periodics++; };
  c.present_frame = [](bool wait) {
    sim->deviceUsesAfterFatal += fatal_error_happened;
    sim->presentWaits.push_back(wait);
    sim->now += MS / 10;
    if (sim->presentOk) sim->trace += 'P';
    return sim->presentOk;
  };
  c.check_d3d_device = [] {
    sim->deviceUsesAfterFatal += fatal_error_happened;
    return sim->deviceOk;
  };
  c.render_d3d = [](float t) {
    sim->deviceUsesAfterFatal += fatal_error_happened;
    if (sim->failInFrame) {
      fatal_error_happened = true;
      quit_requested = quit_requested || sim->quitInFrame;
    }
    sim->trace += 'F';
    sim->renderT.push_back(t);
    sim->renderAt.push_back(sim->now);
    sim->frameDt.push_back(frame_dt);
    sim->now += sim->frameCost;
    return sim->renderOk;
  };
  c.run_tasks_briefly = [] { sim->tasksRuns++, sim->now += MS / 2; };
  return c;
}

class MainLoop : public ::testing::Test {
 protected:
  Sim s;
  void SetUp() override {
    init_timer();
    set_update_rate(20, 5);
    sim = &s;
    quit_requested = false;
    window_mode_change_pending = false;
    recent_frame_duration_sum = 0;
    memset(recent_frame_durations, 0, sizeof recent_frame_durations);
    last_frame_time = 0;
  }
  void run() { main_loop(sim_calls()); }
  std::string steps_and_frames() {
    std::string t;
    for (char c : s.trace)
      if (c != 'P') t += c;
    return t;
  }
  int steps_between(int64_t from, int64_t to) {
    int n = 0;
    for (int64_t t : s.stepTimes) n += t >= from && t < to;
    return n;
  }
};

TEST_F(MainLoop, SetUpdateRate) {
  set_update_rate(20, 5);
  EXPECT_EQ(update_step_ticks, 50 * MS);
  EXPECT_EQ(max_update_steps, 5);
  set_update_rate(0, -3);
  EXPECT_EQ(update_step_ticks, 1000 * MS);
  EXPECT_EQ(max_update_steps, 0);
  set_update_rate(2000000000, 1);
  EXPECT_EQ(update_step_ticks, 1);
}

TEST_F(MainLoop, StepsKeepTwentyHertzWithFramesBetween) {
  s.maxSteps = 41;
  run();
  EXPECT_NEAR(double(s.stepTimes.back() - s.stepTimes.front()), 2000.0 * MS, 5.0 * MS);
  EXPECT_GT(s.renderT.size(), 300u);
  for (float t : s.renderT) {
    EXPECT_GE(t, 0.0f);
    EXPECT_LE(t, 0.05f);
  }
  EXPECT_EQ(s.renderT[0], 0.001f);  // first pass: E = 0, the lag is the step's own time
  EXPECT_EQ(s.periodics, 1);       // one full counting second
  EXPECT_GT(cur_fps, 100);
}

// Interface fades run on real time: each frame gets the time since the one
// before it, whatever its offset into the step; a stall counts one second.
TEST_F(MainLoop, FramesGetTheRealTimeSinceThePreviousFrame) {
  s.stepCost = [](int n) { return n == 5 ? 2000 * MS : 1 * MS; };
  run();
  ASSERT_GT(s.renderAt.size(), 20u);
  bool stalled = false;
  for (size_t i = 1; i < s.renderAt.size(); i++) {
    int64_t gap = s.renderAt[i] - s.renderAt[i - 1];
    stalled |= gap > 1000 * MS;
    EXPECT_FLOAT_EQ(s.frameDt[i], get_time_sec(std::min(gap, 1000 * MS))) << i;
  }
  EXPECT_TRUE(stalled);
}

TEST_F(MainLoop, AStallOfTwoSecondsCostsOneStep) {
  s.stepCost = [](int n) { return n == 5 ? 2000 * MS : 1 * MS; };
  run();
  int64_t stallEnd = s.stepTimes[4] + 2000 * MS;
  EXPECT_EQ(steps_between(stallEnd, stallEnd + 30 * MS), 1);
  EXPECT_EQ(steps_between(stallEnd, stallEnd + 120 * MS), 3);
}

TEST_F(MainLoop, SlowStepsForceAFrameAndResetTheClock) {
  s.stepCost = [](int) { return 80 * MS; };
  s.maxSteps = 20;
  run();
  // At loop entry: the first step, then 5 counted; after a forced frame the
  // step that leaves it, then 5 counted.
  EXPECT_EQ(steps_and_frames(), "SSSSSSFSSSSSSFSSSSSSFSS");
  // The backlog is dropped: steps run back to back at 80 ms, not faster.
  EXPECT_NEAR(double(s.stepTimes[19] - s.stepTimes[0]), double(19 * 80 * MS + 3 * s.frameCost), 1.0 * MS);
}

TEST_F(MainLoop, StepsAfterANormalFramePassAllowSixBeforeTheForcedFrame) {
  s.stepCost = [](int n) { return n <= 4 ? 1 * MS : 80 * MS; };
  s.maxSteps = 12;
  run();
  std::string t = steps_and_frames();
  size_t lastNormal = t.rfind('F', t.find("SSSS"));
  EXPECT_EQ(t.substr(lastNormal + 1, 8), "SSSSSSFS");
}

TEST_F(MainLoop, CatchUpIsLimited) {
  s.stepCost = [](int n) { return n == 5 ? 400 * MS : 1 * MS; };
  s.frameCost = 1 * MS;
  s.maxSteps = 30;
  run();
  int64_t stallEnd = s.stepTimes[4] + 400 * MS;
  // 8 steps of backlog: 6 run back to back, then a forced frame drops the rest.
  EXPECT_EQ(steps_between(stallEnd, stallEnd + 10 * MS), 6);
  EXPECT_EQ(steps_between(stallEnd + 10 * MS, stallEnd + 40 * MS), 0);
}

TEST_F(MainLoop, FailingPresentKeepsTheFramePendingAndStepsGoOn) {
  s.presentOk = false;
  s.maxSteps = 21;
  run();
  EXPECT_EQ(steps_and_frames(), "SF" + std::string(20, 'S'));
  EXPECT_NEAR(double(s.stepTimes.back() - s.stepTimes.front()), 1000.0 * MS, 2.0 * MS);
}

TEST_F(MainLoop, UnusableDeviceSleepsHalfTheLag) {
  s.deviceOk = false;
  s.renderOk = false;
  s.maxSteps = 3;
  run();
  ASSERT_FALSE(s.sleeps.empty());
  EXPECT_EQ(s.sleeps[0], 0);  // the step's 1 ms lag, halved and truncated
  EXPECT_GT(s.tasksRuns, 0);
  for (size_t i = 0; i < s.sleeps.size(); i++) {
    EXPECT_GT(s.lagsAtSleep[i], 0);
    EXPECT_EQ(s.sleeps[i], int(s.lagsAtSleep[i] / MS) / 2);
  }
  EXPECT_GT(*std::max_element(s.sleeps.begin(), s.sleeps.end()), 10);
}

TEST_F(MainLoop, AfterFatalNoFrameIsDrawn) {
  fatal_error_happened = true;
  s.maxSteps = 3;
  run();
  fatal_error_happened = false;
  EXPECT_TRUE(s.renderT.empty());
  EXPECT_GT(s.tasksRuns, 50);
  EXPECT_EQ(s.stepTimes.size(), 3u);
}

// The close will free the device: the frame drawn when the fatal error came
// is never presented, not even when the loop ends right after it, and the
// device is not checked.
TEST_F(MainLoop, AFatalErrorDuringAFrameLeavesTheDeviceAlone) {
  for (bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "asked to end in that frame" : "going on");
    s = Sim();
    SetUp();
    s.failInFrame = true;
    s.quitInFrame = quit;
    s.maxSteps = 3;
    run();
    fatal_error_happened = false;
    EXPECT_EQ(s.renderT.size(), 1u);
    EXPECT_EQ(s.deviceUsesAfterFatal, 0);
    EXPECT_EQ(s.stepTimes.size(), quit ? 1u : 3u);
  }
}

TEST_F(MainLoop, QuitBeforeEntrySkipsTheBody) {
  quit_requested = true;
  run();
  EXPECT_TRUE(s.trace.empty());
}

TEST_F(MainLoop, PendingFrameIsPresentedOnExitWithWait) {
  s.presentOk = false;
  s.maxSteps = 3;
  run();
  ASSERT_FALSE(s.presentWaits.empty());
  EXPECT_TRUE(s.presentWaits.back());
  EXPECT_EQ(std::count(s.presentWaits.begin(), s.presentWaits.end(), true), 1);
}

}  // namespace
