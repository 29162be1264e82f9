// Start-up in one fixed order, the main loop, and `close_app`'s steps.
//
// The shutdown steps are the one orderly exit: the normal end of the loop,
// `quit_game` and every `fatal` reach them through the foundation's
// `close_app`, which runs them at most once under its mutex. So their order and
// log lines are the same whatever ends the program.
#include "appEntry.h"

#include <cpuid.h>
#include <physfs.h>

#include <clocale>
#include <ctime>

#include "appConfig.h"
#include "appSettings.h"
#include "endRequestHook.h"
#include "fileNotify.h"
#include "input.h"
#include "misc/qy_adl.h"
#include "misc/qy_crash.h"
#include "misc/qy_errors.h"
#include "misc/qy_heap.h"
#include "misc/qy_log.h"
#include "misc/qy_paths.h"
#include "misc/qy_random.h"
#include "misc/qy_time.h"
#include "mtask/mainThreadStop.h"
#include "processPriority.h"
#include "startUpStop.h"
#include "steam.h"
#include "window.h"

namespace {
const AppCalls* app_calls = nullptr;
void (*text_message_box)(const char* caption, const char* text) = nullptr;

// The box leaves full screen with SDL's window calls, which are the main
// thread's while it runs: a box for another thread's error waits for it to stop.
void show_error_box(const char* caption, const char* text) {
  if (win_error_box_shows()) stop_main_thread();
  if (!win_error_box(app_hwnd, caption, text)) text_message_box(caption, text);
}

void* physfs_malloc(PHYSFS_uint64 n) { return dlmalloc(size_t(n)); }
void* physfs_realloc(void* p, PHYSFS_uint64 n) { return dlrealloc(p, size_t(n)); }
void physfs_free(void* p) { dlfree(p); }

void require_sse2() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(d & (1u << 26)))
    fatal("Unfortunately, your CPU doesn't support SSE2 instructions.");
}

const char* physfs_error() { return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()); }

// The write folder is the user folder, made first when a new user has none
// (else the first run's saves and shots would stay in the program folder and
// be missed by every later run); the program folder only when it cannot be
// made. Both are mounted, the user folder first so its files win.
void start_file_system() {
  static const PHYSFS_Allocator allocator = {nullptr, nullptr, physfs_malloc, physfs_realloc, physfs_free};
  PHYSFS_setAllocator(&allocator);
  if (!get_exe_path(app_path, sizeof app_path)) app_path[0] = 0;
  if (!PHYSFS_init(nullptr)) fatal("physfs initialization failed: %s", physfs_error());
  PHYSFS_permitSymbolicLinks(1);
  PathString user = get_appdata_folder_path("");
  create_folders(user);
  if (!PHYSFS_setWriteDir(user)) PHYSFS_setWriteDir(PHYSFS_getBaseDir());
  PHYSFS_mount(user, nullptr, 0);
  PHYSFS_mount(PHYSFS_getBaseDir(), nullptr, 1);
  reset_file_watchers();
  init_file_watch(PHYSFS_getBaseDir());
  init_file_watch(user);
}

void log_header() {
  char text[200];
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  locale_t old = uselocale(c);
  strftime(text, sizeof text, "Log started %F %T in v0.46.0-5e21b0d9a3f4", &local);
  uselocale(old);
  freelocale(c);
  debug("%s", text);
  debug("physfs base dir: %s", PHYSFS_getBaseDir());
  debug("physfs write dir: %s", PHYSFS_getWriteDir());
  debug("app path: '%s'", app_path);
}

// Windowed, a size of 0 takes the client size; fullscreen passes the settings
// as they are (0 asks for the desktop mode).
void back_buffer_size(int* wd, int* ht) {
  *wd = app_screen_wd, *ht = app_screen_ht;
  if (isFullscreen) return;
  WinRect c = win_get_client_rect(app_hwnd);
  if (*wd <= 0) *wd = c.right;
  if (*ht <= 0) *ht = c.bottom;
}

void start_up_steps(int argc, char** argv, const AppCalls& calls) {
  log_header();
  game_rnd_seed = rnd_seed_from_counter(get_ref_time());
  set_update_rate(20, 5);
  int64_t t0 = get_ref_time();
  register_raw_mouse_input();
  register_window_class();
  read_settings_and_args(argc, argv);
  isFullscreen = fullscreen_setting;
  apply_process_priority();
  app_hwnd = create_app_window();
  int wd, ht;
  back_buffer_size(&wd, &ht);
  init_input(app_hwnd);
  init_steam();
  start_up_stop_point();
  if (!calls.init_d3d(app_hwnd, wd, ht)) fatal("Error initializing Direct3D9Ex");
  if (isFullscreen) clip_cursor_to_window(app_hwnd);
  calls.init_common_vb_writer(4, 0x10000);
  calls.init_font();
  calls.show_splash("Loading...", -1);
  start_up_stop_point();
  calls.init_scene();
  debug("total start-up time: %d ms", get_time_msec(get_ref_time() - t0));
  debug("free video memory: %u MB", calls.get_free_texmem() >> 20);
}

// False when a request to end stopped it.
bool start_up(int argc, char** argv, const AppCalls& calls) {
  begin_stoppable_start_up();
  bool stopped = false;
  try {
    start_up_steps(argc, argv, calls);
  } catch (const StartUpStopped&) {
    debug("start-up stopped: the program was asked to end");
    stopped = true;
  }
  end_stoppable_start_up();
  return !stopped;
}

void close_app_steps() {
  const AppCalls& c = *app_calls;
  debug("closing...");
  // An inactive window left every thread at idle priority: on a busy machine the
  // workers would then hardly get the processor to stop, and the close timed out.
  // A request to end restored it already; a quit from the game or a fatal error did not.
  apply_process_priority();
  // A close on another thread (a fatal error there) frees nothing the main
  // thread may be drawing with: its frame, resize or message ends first.
  stop_main_thread();
  c.close_scene();
  debug("closed scene");
  close_steam();
  debug("closed Steam API");
  c.close_font();
  c.close_common_vb_writer();
  close_adl();
  debug("closed misc stuff");
  c.free_all_pclouds();
  debug("freed all pclouds");
  c.free_all_meshes();
  debug("freed all meshes");
  c.free_all_textures();
  debug("freed all textures");
  c.close_d3d();
  debug("closed d3d");
  close_file_watchers();
  clear_input();
  save_app_config_quietly();  // the last second's changes would otherwise be lost
  PHYSFS_deinit();
  debug("closed all systems");
}
}  // namespace

uint64_t rnd_seed_from_counter(int64_t counter) { return counter ? uint64_t(counter) : 1; }

int app_main(int argc, char** argv, const AppCalls& calls) {
  win_run_error_box_process(argc, argv);
  win_on_end_request(apply_process_priority);
  // Every fatal error's box, the earliest too: without the video there is none
  // to show, and the text goes to standard error.
  text_message_box = message_box_func;
  message_box_func = show_error_box;
  win_on_early_display_loss([] { quit_game(0); });
  require_sse2();
  init_timer();
  app_calls = &calls;
  close_app_hook = close_app_steps;
  start_file_system();
  set_except_report_handler();
  try {
    if (start_up(argc, argv, calls)) main_loop(calls.loop);
    // A fatal error on another thread runs the shutdown and ends the process
    // with its code; leaving the loop only made its box give way.
    if (!fatal_error_happened) close_app();
    if (fatal_error_happened) stop_this_thread();
  } catch (...) {
    fatal("Oops! The game crashed. See log file for more info.");
  }
  return 0;
}
