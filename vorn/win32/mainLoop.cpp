// The main loop and its frame pacing.
//
// Each pass of the outer loop is one simulation step; between steps an inner
// render loop presents the pending frame, draws a new one when no step is due
// and leaves when the next step is due. The pacing works on 64-bit ticks:
// - a frame is drawn at the lag plus half the expected frame time E (the
//   average of the last five frames, at most half a step), so interpolation
//   lands near the moment the frame will be shown;
// - a step is due when lag + E reaches a step, so a frame is not started that
//   would delay the step;
// - steps without a frame between them are counted; past the catch-up limit a
//   frame is forced and the clock restarts, so a simulation that cannot keep up
//   runs slower instead of building a backlog;
// - a stall over 500 ms costs one step, and a clock ahead by a step is pulled
//   back to now.
#include "mainLoop.h"

#include <cstring>

#include "cursorVisibility.h"
#include "input.h"
#include "misc/qy_adl.h"
#include "misc/qy_errors.h"
#include "misc/qy_profiler.h"
#include "misc/qy_time.h"
#include "mtask/mainThreadStop.h"
#include "steam.h"
#include "updateStats.h"
#include "window.h"

int64_t update_step_ticks = 1;
int max_update_steps = 0;
float time_dt = 0;
float frame_dt = 0;
float time_ik = 0;
int64_t next_update_time = 0;
int64_t last_frame_time = 0;
int64_t recent_frame_durations[5];
int64_t recent_frame_duration_sum = 0;
std::atomic<int64_t> update_start_time{0};
int64_t last_update_duration = 0;
int64_t fps_period_start = 0;
int fps_frame_count = 0;
int cur_fps = 0;
int update_time_history[100];
int frame_time_history[100];
int gpu_load_history[100];
int frame_history_index = 0;  // update_time_index belongs to the update statistics
bool quit_requested = false;

namespace {
const uint32_t AMBER_100 = 0xffffecb3;
const uint32_t ORANGE = 0xffff9800;
const uint32_t BLACK = 0xff000000;

struct LoopState {
  bool framePending = false;  // rendered, not yet presented
  bool secondElapsed = false;
  int stepsWithoutFrame = 0;
};

int next_index(int i) { return i == 99 ? 0 : i + 1; }

void reset_timing(int64_t now) {
  next_update_time = fps_period_start = now;
  fps_frame_count = 0;
  last_update_duration = 0;
  update_time_index = frame_history_index = 0;
  memset(update_time_history, 0, sizeof update_time_history);
  memset(frame_time_history, 0, sizeof frame_time_history);
  memset(gpu_load_history, 0, sizeof gpu_load_history);
}

void record_frame(int64_t now, LoopState& s) {
  profiler_event("FRAME", BLACK);
  s.framePending = false;
  int64_t d = now - last_frame_time;
  frame_time_history[frame_history_index] = get_time_usec(d);
  recent_frame_duration_sum += d - recent_frame_durations[0];
  memmove(recent_frame_durations, recent_frame_durations + 1, 4 * sizeof(int64_t));
  recent_frame_durations[4] = d;
  int gpu;
  gpu_load_history[frame_history_index] = get_gpu_activity(&gpu) ? gpu : -1;
  frame_history_index = next_index(frame_history_index);
  fps_frame_count++;
  if (now - fps_period_start < time_ticks_per_sec()) return;
  cur_fps = fps_frame_count;
  fps_period_start = now;
  fps_frame_count = 0;
  s.secondElapsed = true;
}

// Render-loop item 2: present what is pending, or wait out an unusable device.
// After a fatal error the device is left alone, the close will free it, and
// a frame drawn is dropped: the main thread runs tasks instead.
void present_or_check(const MainLoopCalls& c, LoopState& s) {
  if (fatal_error_happened) {
    s.framePending = false;
    return;
  }
  if (s.framePending) {
    if (c.present_frame(false)) record_frame(c.now(), s);
    return;
  }
  if (c.check_d3d_device()) return;
  int64_t lag = c.now() - next_update_time;
  if (lag <= 0) return;
  ProfilerBlock b("sleep", AMBER_100);
  c.sleep_msec(get_time_msec(lag) / 2);
}

void render(const MainLoopCalls& c, LoopState& s, int64_t now, int64_t lag, int64_t e) {
  int64_t step = update_step_ticks;
  int64_t r = lag + e / 2;
  r = r < 0 ? 0 : r > step ? step : r;
  time_dt = get_time_sec(r);
  time_ik = time_dt / get_time_sec(step);
  // time_dt is the frame's offset into the step, not the time it covers: what
  // animates by wall-clock time (interface fades) takes this instead.
  int64_t since = now - last_frame_time;
  frame_dt = get_time_sec(since < 0 ? 0 : since > msec_to_ticks(1000) ? msec_to_ticks(1000) : since);
  if (fatal_error_happened) return c.run_tasks_briefly();
  s.framePending = c.render_d3d(time_dt);
  if (s.framePending)
    last_frame_time = now;
  else
    c.run_tasks_briefly();
}

// One render-loop pass; false when the loop is left for the next step.
bool render_pass(const MainLoopCalls& c, LoopState& s) {
  ProfilerBlock b("render loop", AMBER_100);
  main_thread_stop_point();
  int64_t step = update_step_ticks;
  c.poll_file_watchers();
  present_or_check(c, s);
  c.process_input();
  int64_t now = c.now();
  int64_t lag = now - next_update_time;
  if (lag <= -step) next_update_time = now, lag = 0;
  if (lag > msec_to_ticks(500)) next_update_time = now - step, lag = step;
  int64_t e = recent_frame_duration_sum / 5 < step / 2 ? recent_frame_duration_sum / 5 : step / 2;
  bool due = lag + e >= step;
  if (due && s.framePending) return next_update_time += step, false;
  if (due && ++s.stepsWithoutFrame <= max_update_steps) return next_update_time += step, false;
  if (!s.framePending) render(c, s, now, lag, e);
  if (s.stepsWithoutFrame > max_update_steps) {
    s.stepsWithoutFrame = 0;
    next_update_time = c.now();
    return false;
  }
  s.stepsWithoutFrame = -1;
  return !quit_requested;
}

void start_step(const MainLoopCalls& c, LoopState& s) {
  main_thread_stop_point();
  c.wait_for_scene_update();
  update_time_history[update_time_index] = get_time_usec(last_update_duration);
  update_time_index = next_index(update_time_index);
  if (window_mode_change_pending) {
    window_mode_change_pending = false;
    c.apply_window_mode();
  }
  c.process_input();
  update_start_time = c.now();
  c.begin_update_stats();
  time_dt = get_time_sec(update_step_ticks);
  time_ik = 1.0f;
  if (s.secondElapsed) {
    s.secondElapsed = false;
    c.periodic();
  }
  profiler_event("START UPDATE", ORANGE);
  c.start_scene_update(time_dt);
  c.clear_input();
}
}  // namespace

void main_loop(const MainLoopCalls& c) {
  reset_timing(c.now());
  LoopState s;
  while (!quit_requested) {
    ProfilerBlock b("main loop", AMBER_100);
    start_step(c, s);
    if (quit_requested) break;
    while (render_pass(c, s)) {
    }
  }
  if (s.framePending && !fatal_error_happened) c.present_frame(true);
  c.clear_input();
}

void set_update_rate(int rate, int maxSteps) {
  max_update_steps = maxSteps < 0 ? 0 : maxSteps;
  int64_t ticks = time_ticks_per_sec() / (rate < 1 ? 1 : rate);
  update_step_ticks = ticks < 1 ? 1 : ticks;
}

void processInput() {
  ProfilerBlock b("processInput", AMBER_100);
  // No message is handled beside another thread's close: a resize would reset the device it frees.
  main_thread_stop_point();
  WinMsg m;
  while (win_peek_message(&m)) {
    if (m.message == WM_QUIT)
      quit_requested = true;
    else
      win_dispatch_message(m);
  }
  run_steam_callbacks();
  update_cursor_visibility();
  update_mouse_over();
}

void poll_window_messages() { processInput(); }

void track_update_end() {
  profiler_event("END UPDATE", ORANGE);
  last_update_duration = get_ref_time() - update_start_time;
  snapshot_update_stats();
}

void reset_update_time() {
  update_start_time = get_ref_time();
  reset_raw_mouse_delta();
}
