// The main loop: fixed simulation steps of 1/20 s, frames rendered between
// them as often as the device allows, interpolated between the two newest
// world states.
#pragma once

#include <atomic>
#include <cstdint>

// What the loop calls outside itself. The program entry passes the real
// functions; tests pass doubles that run on a simulated clock.
struct MainLoopCalls {
  int64_t (*now)();  // the tick clock
  void (*sleep_msec)(int ms);
  void (*wait_for_scene_update)();
  void (*start_scene_update)(float dt);
  void (*process_input)();
  void (*poll_file_watchers)();
  void (*clear_input)();
  void (*apply_window_mode)();
  void (*begin_update_stats)();
  // The once-a-second housekeeping: reloads, the scene's periodic step, saving
  // the settings, clearing the file changes.
  void (*periodic)();
  bool (*present_frame)(bool wait);
  bool (*check_d3d_device)();
  bool (*render_d3d)(float t);
  void (*run_tasks_briefly)();
};

extern int64_t update_step_ticks;  // at least 1
extern int max_update_steps;       // the catch-up limit; never negative
extern float time_dt;              // seconds covered by the current step or frame
extern float time_ik;              // interpolation between the two rendered states
extern float frame_dt;             // real seconds since the previous drawn frame (at most 1)
extern int64_t next_update_time;   // the simulation clock
extern int64_t last_frame_time;
extern int64_t recent_frame_durations[5];  // oldest first
extern int64_t recent_frame_duration_sum;
// Also reset by world generation on its worker, beside the loop's own steps.
extern std::atomic<int64_t> update_start_time;
extern int64_t last_update_duration;  // written by the task that ends a step
extern int64_t fps_period_start;
extern int fps_frame_count;
extern int cur_fps;
extern int update_time_history[100];  // microseconds
extern int frame_time_history[100];   // microseconds
extern int gpu_load_history[100];     // percent, -1 when unknown
extern int update_time_index, frame_history_index;
extern bool quit_requested;

void main_loop(const MainLoopCalls& calls);
void set_update_rate(int rate, int maxSteps);
// The message pump; `poll_window_messages` is the same for the splash drawn
// during loading, outside the loop.
void processInput();
void poll_window_messages();
void track_update_end();
void reset_update_time();
