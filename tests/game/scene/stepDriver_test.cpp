#include "stepDriver.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "appSettings.h"
#include "freeCamera.h"
#include "gameKeys.h"
#include "gameModes.h"
#include "hmRenderState.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "loadingScreen.h"
#include "mainLoop.h"
#include "sceneDoubles.h"
#include "sceneFixture.h"
#include "sceneInit.h"

namespace {

using ::testing::ExitedWithCode;

// A mode that counts its steps and adds no task, as the menus do.
struct MenuDouble : GameMode {
  int updates = 0;
  void start(GameMode*) override {}
  void finish(GameMode*) override {}
  void update(float) override { updates++; }
  void beforeRender() override {}
  void render(float) override {}
  void renderUI(float) override {}
  void aux() override {}
};

// The module's world task, held until released so a test can act while the
// step runs; it makes the next state when asked to.
std::atomic<bool> world_released{false};
bool held_world_makes_state = false;

MultiTask* held_world() {
  return new FuncTask("held world", [](FuncTask*) {
    while (!world_released) std::this_thread::yield();
    if (held_world_makes_state) {
      new_state = new GameObjWorldState(*cur_state);
      world_double->world.addState(new_state);
    }
    return MultiTask::KILL;
  });
}

void hold_world_steps(bool makeState) {
  world_released = false;
  held_world_makes_state = makeState;
  gameobj_func_table.update_gameobj = held_world;
}

using StepDriver = SceneTest;

TEST_F(StepDriver, AMenuStepLeavesTheStatesAsTheyWere) {
  MenuDouble menu;
  GameObjWorldState* s = startWorld(make_vec4(1, 2, 3, 1), make_vec4(0, 0, 0, 0));
  cur_game_mode = &menu;
  float clock = game_clock;
  hmr.texturesStale = false;
  int64_t before = last_update_duration = -1;
  step();
  EXPECT_EQ(menu.updates, 1);
  EXPECT_EQ(cur_state, s);
  EXPECT_EQ(render_state_1, s);
  EXPECT_EQ(render_state_0, nullptr);
  EXPECT_EQ(new_state, nullptr);
  EXPECT_EQ(world.world.states.num, 1);
  EXPECT_FALSE(hmr.texturesStale);
  EXPECT_FLOAT_EQ(game_clock, clock + 0.05f);
  EXPECT_NE(last_update_duration, before);  // the end task recorded the step's end
}

TEST_F(StepDriver, APlayStepRotatesTheStatesAndFreesExactlyOne) {
  struct Case {
    bool olderState;  // render_state_0 holds a state before the step
    int statesAfter;  // one made, and one freed when there was an older one
  };
  for (Case c : {Case{false, 2}, Case{true, 2}}) {
    SCOPED_TRACE(c.olderState);
    clearWorld();
    hmr.texturesStale = false;
    GameObjWorldState* s = startWorld(make_vec4(100, 5, 200, 1), make_vec4(3, 9, 4, 0));
    if (c.olderState) {
      render_state_0 = new GameObjWorldState(*s);
      world.world.addState(render_state_0);
    }
    cur_game_mode = play_mode;
    step();
    EXPECT_EQ(world.steps, 1);
    EXPECT_EQ(render_state_0, s);
    ASSERT_NE(cur_state, s);
    EXPECT_EQ(render_state_1, cur_state);
    EXPECT_EQ(new_state, nullptr);
    EXPECT_EQ(cur_state->stateInfo.time, s->stateInfo.time + 1);
    EXPECT_EQ(world.world.states.num, c.statesAfter);
    EXPECT_TRUE(hmr.texturesStale);
    // The end-play task made the camera follow the player and measured its speed.
    EXPECT_FLOAT_EQ(lane_of(freeCamPos, 0), 100);
    EXPECT_FLOAT_EQ(lane_of(freeCamPos, 2), 200);
    EXPECT_FLOAT_EQ(cam_speed, 5 * 0.05f);
    step();
    EXPECT_EQ(world.world.states.num, 2);  // one made, one freed
  }
}

// The frames of a step run while its tasks do: held here until the frame is
// drawn, the world task keeps the end-play task from running, and the frame
// must still move the camera towards the player.
TEST_F(StepDriver, AFrameDrawnBeforeTheStepsTasksRanFollowsThePlayer) {
  hold_world_steps(false);
  startWorld(make_vec4(40, 5, 80, 1), make_vec4(0, 0, 0, 0));
  set_camera_pos(make_vec4(20, 5, 60, 1));
  cur_game_mode = play_mode;
  start_scene_update(0.05f);
  Matrix44 frame;
  calc_free_cam_tm(&frame, 0.025f);
  world_released = true;
  wait_for_scene_update();
  EXPECT_FLOAT_EQ(lane_of(frame.r[3], 0), 30) << "halfway from the last place to the player";
  EXPECT_FLOAT_EQ(lane_of(frame.r[3], 2), 70);
}

TEST_F(StepDriver, WhilePausedNoWorldTaskRunsButTheCameraSnapsToThePlayer) {
  GameObjWorldState* s = startWorld(make_vec4(7, 1, 9, 1), make_vec4(0, 0, 0, 0));
  cur_game_mode = play_mode;
  game_paused = true;
  step();
  EXPECT_EQ(world.steps, 0);
  EXPECT_EQ(cur_state, s);
  EXPECT_EQ(world.world.states.num, 1);
  EXPECT_FLOAT_EQ(lane_of(freeCamPos, 0), 7);
  EXPECT_FLOAT_EQ(lane_of(freeCamPos, 2), 9);
}

TEST_F(StepDriver, DuringTheLoadingScreenOnlyMainThreadTasksAndTheClockRun) {
  MenuDouble menu;
  cur_game_mode = &menu;
  show_loading_screen = true;
  loading_bg_grabbed = true;
  float phase = loading_phase, clock = game_clock;
  bool ran = false;
  FuncTask* t = new FuncTask(
      "main only",
      [&ran](FuncTask*) {
        ran = true;
        return MultiTask::KILL;
      },
      main_thread_id);
  t->schedule();
  start_scene_update(0.05f);
  EXPECT_TRUE(ran);
  EXPECT_EQ(menu.updates, 0);
  EXPECT_EQ(end_update_task.load(), nullptr);
  EXPECT_FLOAT_EQ(game_clock, clock + 0.05f);
  EXPECT_FLOAT_EQ(loading_phase, phase - 0.05f);
}

// The loading screen came up while a step ran: its end task writes the step's
// timings, which the next pass reads, so the pass waits for it, and leaves the
// states to the loading work.
TEST_F(StepDriver, AStepRunningWhenTheLoadingScreenCameUpEndsBeforeTheNextPass) {
  hold_world_steps(true);
  GameObjWorldState* s = startWorld(make_vec4(1, 2, 3, 1), make_vec4(0, 0, 0, 0));
  cur_game_mode = play_mode;
  start_scene_update(0.05f);
  show_loading_screen = true;
  std::thread releaser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    world_released = true;
  });
  wait_for_scene_update();
  bool ended = end_update_task.load() == nullptr;
  releaser.join();
  wait_for_step_tasks();
  EXPECT_TRUE(ended);
  EXPECT_EQ(cur_state, s);
  EXPECT_NE(new_state, nullptr);
}

TEST_F(StepDriver, UpdateWorldHasTheModuleGraphOnlyWithAWorld) {
  for (bool withWorld : {false, true}) {
    SCOPED_TRACE(withWorld);
    if (withWorld) startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
    DummyTask root("root");
    FuncTask* t = new_update_world_task();
    EXPECT_STREQ(t->getName(), "update world");
    root.addSub(t);
    root.schedule();
    while (!root.isFinished()) MultiTask::processTasks(false, 0);
    EXPECT_EQ(world.steps, withWorld ? 1 : 0);
    new_state = nullptr;
  }
}

TEST_F(StepDriver, RunTasksBrieflyStopsAfterHalfAMillisecond) {
  const int total = 200;
  std::atomic<int> ran{0};
  for (int i = 0; i < total; i++) {
    auto* t = new FuncTask(
        "slow",
        [&ran](FuncTask*) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          ran++;
          return MultiTask::KILL;
        },
        main_thread_id);
    t->schedule();
  }
  show_loading_screen = true;
  run_tasks_briefly();
  EXPECT_EQ(ran, 0);
  show_loading_screen = false;
  run_tasks_briefly();
  EXPECT_GE(ran, 1);
  EXPECT_LT(ran, total);
  while (MultiTask::processTasks(true, 0)) {
  }
}

TEST_F(StepDriver, ScenePeriodicChecksTheWorldScriptOnlyWithDeveloperTools) {
  use_dev_tools = false;
  scene_periodic();
  EXPECT_EQ(scene_doubles.worldScriptChecks, 0);
  use_dev_tools = true;
  scene_periodic();
  EXPECT_EQ(scene_doubles.worldScriptChecks, 1);
  use_dev_tools = false;
}

TEST_F(StepDriver, StartingAStepWhileOneRunsIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EndUpdateTask running;
        end_update_task = &running;
        start_scene_update(0.05f);
      },
      ExitedWithCode(100), "failed ASSERT\\(!end_update_task\\)");
}

TEST_F(StepDriver, AnEndTaskThatIsNotTheRegisteredOneIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EndUpdateTask registered;
        EndUpdateTask other;
        end_update_task = &registered;
        other.process();
      },
      ExitedWithCode(100), "failed ASSERT\\(end_update_task.load\\(std::memory_order_acquire\\)==this\\)");
}

// A mode whose step waits for a task that only the main thread runs.
struct MainThreadStepMode : MenuDouble {
  void update(float) override {
    add_step_task(new FuncTask("main-thread step work", [](FuncTask*) { return MultiTask::KILL; }, main_thread_id));
  }
};

// A close in mid-step (a quit, or a fatal error's shutdown, while the step's
// tasks wait) frees the step's end task with the tasks it leaves queued: no
// step may be left running on it.
TEST_F(StepDriver, ACloseInMidStepLeavesNoStepRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MainThreadStepMode mode;
        cur_game_mode = &mode;
        start_scene_update(0.05f);
        close_scene();
        fprintf(stderr, end_update_task.load() ? "a step left running\n" : "no step\n");
        fflush(stderr);
        _exit(0);
      },
      ExitedWithCode(0), "no step\n$");
}

}  // namespace
