// The program with doubles for the renderer and the scene, run by the entry
// tests as a fresh process. QY_ENTRY_FAULT selects a failure: "device" or
// "exception"; or "inactive": the window goes inactive before the last step;
// "request": a SIGTERM comes in play while the window is inactive, then the
// window goes active and inactive again; "early": a SIGTERM comes while the
// scene starts up; "frame" or "resize": a worker's fatal error comes while the
// main thread draws its first frame or resizes the device for its first message;
// "pump": it comes with a resize queued for the real message pump.
#include <SDL2/SDL.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "appConfig.h"
#include "appEntry.h"
#include "doubles.h"
#include "mainLoop.h"
#include "misc/qy_errors.h"
#include "misc/qy_fatal.h"
#include "misc/qy_random.h"
#include "misc/qy_time.h"
#include "mtask/mainThreadStop.h"
#include "mtask/multiTask.h"
#include "processPriority.h"
#include "startUpStop.h"
#include "window.h"

namespace {

// How the doubles of one run behave.
enum class Fault { none, device, exception, inactive, request, early, frame, resize, pump };
Fault fault = Fault::none;
int steps_left = 3;
std::atomic<bool> device_freed{false}, inside_device_work{false};

// The highest nice value among the process's threads.
int highest_nice() {
  int highest = -20;
  DIR* d = opendir("/proc/self/task");
  while (dirent* e = d ? readdir(d) : nullptr)
    if (int tid = atoi(e->d_name); tid > 0) highest = std::max(highest, getpriority(PRIO_PROCESS, id_t(tid)));
  if (d) closedir(d);
  return highest;
}

// The loop's doubles pump no messages: the window procedure gets the focus
// changes here, as the pump would hand them on.
void end_request_in_the_background() {
  wnd_proc(app_hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
  wnd_proc(app_hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
  raise(SIGTERM);
  debug("call: step, threads at nice %d or below after the request", highest_nice());
  wnd_proc(app_hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
  wnd_proc(app_hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
  debug("call: step, threads at nice %d or below after a focus loss", highest_nice());
}

// The main thread's device work that a worker's fatal error interrupts: it
// holds the main thread there until the close either waits for it to leave or
// frees the device under it. The pointer is hidden meanwhile: the error's box
// shows it, and must not do so with SDL beside the main thread.
void fail_on_a_worker_inside(const char* work) {
  inside_device_work = true;
  SDL_ShowCursor(SDL_DISABLE);
  (new FuncTask("fails", [](FuncTask*) -> MultiTask::Result { fatal("failed on a worker"); }))->schedule();
  while (!device_freed && !main_thread_stop_asked()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  debug("call: %s asked to stop with the pointer %s", work, SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE ? "shown" : "hidden");
  if (device_freed) {
    debug("call: %s went on after the device was freed", work);
    fflush(nullptr);
    _exit(3);
  }
  debug("call: %s left before the device was freed", work);
  inside_device_work = false;
}

// Device work of the main thread: the first is interrupted by a worker's
// fatal error, and none may begin after it.
void device_work(Fault kind, const char* work) {
  if (fatal_error_happened) debug("call: %s begun after the fatal error", work);
  static bool failed = false;
  if (fault != kind || failed) return;
  failed = true;
  fail_on_a_worker_inside(work);
}

// The window's resize as the display reports it, waiting in the queue.
void queue_a_resize() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.windowID = SDL_GetWindowID(app_hwnd);
  e.window.data1 = 400, e.window.data2 = 300;
  SDL_PushEvent(&e);
}

// The real pump, the first time with a resize queued and a worker's fatal
// error under way: the pump must not resize the device the close frees.
void pump_messages() {
  static bool failed = false;
  if (!failed) {
    failed = true;
    queue_a_resize();
    fail_on_a_worker_inside("pump");
  }
  processInput();
}

AppCalls test_calls() {
  AppCalls c{};
  c.init_d3d = [](HWND, int w, int h) {
    debug("call: init_d3d %d %d", w, h);
    return fault != Fault::device;
  };
  c.close_d3d = [] {
    debug("call: close_d3d");
    device_freed = true;
    // Freed under device work, that work is let see it.
    while (inside_device_work) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  c.get_free_texmem = [] { return 64u << 20; };
  c.init_common_vb_writer = [](int n, int bytes) { debug("call: init_common_vb_writer %d %d", n, bytes); };
  c.close_common_vb_writer = [] { debug("call: close_common_vb_writer"); };
  c.init_font = [] { debug("call: init_font"); };
  c.close_font = [] { debug("call: close_font"); };
  c.show_splash = [](const char* t, float p) { debug("call: show_splash %s %g", t, double(p)); };
  c.init_scene = [] {
    debug("call: init_scene seed=%d", game_rnd_seed != 0);
    set_config_int("changed_at_exit", 7);  // never flushed by the loop: only shutdown saves it
    if (fault == Fault::exception) throw std::runtime_error("boom");
    if (fault != Fault::early) return;
    raise(SIGTERM);
    start_up_stop_point();  // as the scene's next file or shader does
    debug("call: init_scene went on after the request");
  };
  c.close_scene = [] {
    debug("call: close_scene, threads at nice %d or below", highest_nice());
    close_multi_task();
  };
  c.free_all_pclouds = [] { debug("call: free_all_pclouds"); };
  c.free_all_meshes = [] { debug("call: free_all_meshes"); };
  c.free_all_textures = [] { debug("call: free_all_textures"); };
  MainLoopCalls& l = c.loop;
  l.now = get_ref_time;
  l.sleep_msec = [](int) {};
  l.wait_for_scene_update = [] {};
  l.start_scene_update = [](float) {
    debug("call: step");
    // As the window procedure does when the window loses the focus.
    if (fault == Fault::inactive && steps_left == 1) set_priority_levels(PRIORITY_IDLE, THREAD_NORMAL);
    if (fault == Fault::request && steps_left == 2) end_request_in_the_background();
    if (--steps_left <= 0) quit_requested = true;
  };
  l.process_input = [] {
    if (fault == Fault::pump) return pump_messages();
    static bool resized = false;
    if (fault != Fault::resize || resized) return;
    resized = true;
    wnd_proc(app_hwnd, WM_SIZE, SIZE_RESTORED, (300 << 16) | 400);
  };
  l.poll_file_watchers = [] {};
  l.clear_input = [] {};
  l.apply_window_mode = [] {};
  l.begin_update_stats = [] {};
  l.periodic = [] {};
  l.present_frame = [](bool) { return true; };
  l.check_d3d_device = [] { return true; };
  l.render_d3d = [](float) {
    device_work(Fault::frame, "frame");
    return true;
  };
  l.run_tasks_briefly = [] {};
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  const char* f = getenv("QY_ENTRY_FAULT");
  if (f && strcmp(f, "device") == 0) fault = Fault::device;
  if (f && strcmp(f, "exception") == 0) fault = Fault::exception;
  if (f && strcmp(f, "inactive") == 0) fault = Fault::inactive;
  if (f && strcmp(f, "request") == 0) fault = Fault::request;
  if (f && strcmp(f, "early") == 0) fault = Fault::early;
  if (f && strcmp(f, "frame") == 0) fault = Fault::frame;
  if (f && strcmp(f, "resize") == 0) fault = Fault::resize;
  if (f && strcmp(f, "pump") == 0) fault = Fault::pump;
  inside_resize = [] { device_work(Fault::resize, "resize"); };
  return app_main(argc, argv, test_calls());
}
