/*
 * Runs the game step beside the frame loop. Starting a step creates its end task, lets the game
 * mode add work and schedules it; waiting helps with that work until the end task clears the
 * shared pointer, then applies the followed camera and rotates the states. Each wait must come
 * before the next start, which asserts that no end task is left. Under the loading screen no new
 * step starts and the states stay put.
 */
#include "stepDriver.h"

#include <cmath>
#include <thread>

#include "appSettings.h"
#include "devTools.h"
#include "freeCamera.h"
#include "gameModes.h"
#include "moduleState.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "gen/gameobjWorldState.h"
#include "guiQueue.h"
#include "http.h"
#include "imguiBackend.h"
#include "instLodParams.h"
#include "loadingScreen.h"
#include "mainLoop.h"
#include "misc/qy_fatal.h"
#include "misc/qy_profiler.h"
#include "misc/qy_time.h"
#include "sky.h"
#include "hmRender.h"
#include "updateStats.h"
#include "worldGeneration.h"

std::atomic<MultiTask*> end_update_task{nullptr};
std::atomic<bool> tailTimingStarted{false};
float game_clock = 0;

namespace {
const uint32_t STEP_BLOCK_COLOR = 0xffff9800;
const int MAIN_THREAD = 0;

// Moves the render pair up by one: the older state is freed, cur_state takes its place, and
// new_state becomes both cur_state and the newer one. Clearing new_state keeps the next wait from
// rotating again. No step task may still be reading the states.
void rotate_states() {
  delete render_state_0;
  render_state_0 = cur_state;
  render_state_1 = cur_state = new_state;
  new_state = nullptr;
  HeightmapRenderer::invalidate();
}

// Without worker threads (QY_TASK_THREADS=1) nothing else would run the common
// tasks, the loading work's among them: the main thread takes them too.
bool main_thread_skips_common_tasks() { return task_worker_count.load(std::memory_order_acquire) > 0; }
}  // namespace

void run_main_thread_tasks() {
  bool skipCommon = main_thread_skips_common_tasks();
  while (MultiTask::processTasks(skipCommon, MAIN_THREAD)) {
  }
}

MultiTask::Result EndUpdateTask::process() {
  if (tailTimingStarted) tailTiming.stop();
  track_update_end();
  ASSERT(end_update_task.load(std::memory_order_acquire)==this);
  // Comes last: after this store the main thread may rotate the states and start another step.
  end_update_task.store(nullptr, std::memory_order_release);
  return KILL;
}

void follow_local_player() {
  if (!cur_state) return;
  GameObj_Stored player = cur_state->getGameObj(local_player);
  const Transform* t = player.getTransform();
  const Moving* m = player.getMoving();
  float speed = 0;
  // The factor 0.05 turns units per second into units per 50 ms step: a horizontal velocity of (3,
  // 4) gives 0.25.
  if (m) speed = sqrtf(getx(m->vel) * getx(m->vel) + getz(m->vel) * getz(m->vel)) * 0.05f;
  publish_followed_camera(t ? &t->pos : nullptr, m ? &speed : nullptr);
}

MultiTask::Result EndPlayModeTask::process() {
  follow_local_player();
  return KILL;
}

void start_scene_update(float dt) {
  ProfilerBlock block("start_scene_update", STEP_BLOCK_COLOR);
  headTiming.start();
  tailTimingStarted = false;
  destroy_queued_gui_elements();
  game_clock += dt;
  if (show_loading_screen) {
    if (loading_bg_grabbed) loading_phase -= 0.05f;
    run_main_thread_tasks();
    headTiming.stop();
  } else {
    if (use_dev_tools)
      imgui_update();
    else
      use_visual_debug = false;
    ASSERT(!end_update_task);
    // Set before the mode's update, which adds its tasks under it, and scheduled only afterwards,
    // so it cannot finish before they are added.
    end_update_task.exchange(new EndUpdateTask);
    if (cur_game_mode) {
      ProfilerBlock b("game mode update", STEP_BLOCK_COLOR);
      cur_game_mode->update(dt);
    }
    headTiming.stop();
    end_update_task.load(std::memory_order_acquire)->schedule();
  }
  process_http_requests();
}

void wait_for_step_tasks() {
  while (end_update_task.load(std::memory_order_acquire)) MultiTask::processTasks(false, MAIN_THREAD);
}

// The loading screen can come up while a step runs (the loading work starts
// from a step's main-thread task): its end task still writes the step's
// timings, which the next pass reads, so it is waited for; the loading work
// owns the states, which are not rotated.
void wait_for_step_left_by_loading() {
  // With workers present the common tasks are left to them; when this thread finds nothing to run
  // it yields and looks again.
  bool skipCommon = main_thread_skips_common_tasks();
  while (end_update_task.load(std::memory_order_acquire))
    if (!MultiTask::processTasks(skipCommon, MAIN_THREAD)) std::this_thread::yield();
}

void wait_for_scene_update() {
  if (show_loading_screen) return wait_for_step_left_by_loading();
  ProfilerBlock block("wait_for_scene_update", STEP_BLOCK_COLOR);
  wait_for_step_tasks();
  apply_followed_camera();
  // A step that produced no new state leaves the render pair as it was.
  if (new_state) rotate_states();
}

FuncTask* new_update_world_task() {
  // The task does no work itself; it stands for its sub-task, and has none without a state or a
  // bound module function.
  FuncTask* task = new FuncTask("update world", [](FuncTask*) { return MultiTask::KILL; });
  if (cur_state && gameobj_func_table.update_gameobj) task->addSub(gameobj_func_table.update_gameobj());
  return task;
}

void run_tasks_briefly() {
  if (show_loading_screen) return;
  // Time is checked only between tasks, so one long task can pass the limit.
  int64_t start = get_ref_time();
  while (MultiTask::processTasks(false, MAIN_THREAD) && get_time_usec(get_ref_time() - start) < 500) {
  }
}

void scene_periodic() {
  sweep_released_models();
  if (!use_dev_tools) return;
  reload_sky_script();
  check_world_script_reload();
  check_generator_viewer_files();
}
