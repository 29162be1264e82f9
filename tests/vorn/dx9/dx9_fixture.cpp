/*
 * Lets the render backend run in tests without a visible window or the game's scene code. It
 * supplies the scene callbacks as doubles that count their calls and can run a hook, a scratch
 * folder, access to the log, and a window with a device for each test. SetUp clears the shared
 * counters, hooks and log before it creates the device, and TearDown undoes the setup in reverse.
 * Drawing tests set scene_calls.onRender, render a frame, present it and read the front buffer.
 */
#include "dx9_fixture.h"

#include <SDL2/SDL.h>
#include <physfs.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "misc/qy_log.h"
#include "mtask/multiTask.h"
#include "misc/qy_paths.h"
#include "window.h"

SceneCalls scene_calls;
int poll_calls;

void before_render_scene() { scene_calls.beforeRender++; }
void render_scene(float t) {
  scene_calls.render++;
  scene_calls.lastT = t;
  if (scene_calls.onRender) scene_calls.onRender();
}
void render_splash() { scene_calls.splash++; }
void scene_after_screen_resize() {
  scene_calls.afterResize++;
  if (scene_calls.onAfterResize) scene_calls.onAfterResize();
}
// Weak: test programs that link the main loop use its pump instead.
__attribute__((weak)) void poll_window_messages() { poll_calls++; }

const std::string& scratch_dir() {
  static std::string dir;
  if (dir.empty()) {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/dx9_test_XXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
    mkdir((dir + "cache").c_str(), 0755);
    snprintf(app_path, sizeof app_path, "%s", dir.c_str());
  }
  // A PhysicsFS fixture of another suite in the program may have shut it down since.
  if (!PHYSFS_isInit()) PHYSFS_init(nullptr);
  // Checked on every call and not just the first, because a shutdown of PhysicsFS also drops its
  // mounts.
  if (!PHYSFS_getMountPoint(dir.c_str())) PHYSFS_mount(dir.c_str(), nullptr, 1);
  return dir;
}

void write_text_file(const std::string& virtualPath, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  // Missing folders in the path are not created.
  std::ofstream(scratch_dir() + virtualPath, std::ios::binary) << text;
}

void set_file_age(const std::string& virtualPath, int seconds) {
  struct utimbuf t;
  t.actime = t.modtime = time(nullptr) + seconds;
  utime((scratch_dir() + virtualPath).c_str(), &t);
}

std::string read_binary_file(const std::string& nativePath) {
  std::ifstream in(nativePath, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void move_window(SDL_Window* w, int x, int y) { SDL_SetWindowPosition(w, x, y); }
void resize_window(SDL_Window* w, int width, int height) { SDL_SetWindowSize(w, width, height); }

bool render_after_gpu_idle(float t) {
  flush_gpu();
  return render_d3d(t);
}

std::vector<uint32_t> render_and_read_back(void (*draw)(), int width, int height) {
  std::vector<uint32_t> pixels;
  scene_calls.onRender = draw;
  EXPECT_TRUE(render_after_gpu_idle());
  EXPECT_TRUE(present_frame(true));
  int w = 0, h = 0, pitch = 0;
  uint8_t* p = capture_front_buffer(w, h, pitch);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(w, width);
  // The ASSERT macros need a function returning void, so failed expectations are followed by this
  // explicit exit with an empty result.
  if (!p || w != width || h != height) return pixels;
  pixels.resize(size_t(width * height));
  // Copied row by row because pitch may exceed width * 4. The result has no gaps: pixel (x, y) is
  // at y * width + x.
  for (int y = 0; y < height; y++) memcpy(&pixels[size_t(y * width)], p + y * pitch, size_t(width) * 4);
  release_front_buffer_capture();
  return pixels;
}

std::string test_log() {
  std::lock_guard lock(debug_log_mutex);
  // The data pointer may be null while the log is empty, and std::string must not be built from
  // null.
  return std::string(debug_log_text.data ? debug_log_text.data : "", size_t(debug_log_text.num));
}

void clear_test_log() {
  std::lock_guard lock(debug_log_mutex);
  debug_log_text.clear();
  debug_log_lines.clear();
}

void Dx9Test::SetUp() {
  scratch_dir();
  clear_test_log();
  scene_calls = {};
  poll_calls = 0;
  // Written only when it differs: workers a suite started read it meanwhile.
  if (main_thread_id != std::this_thread::get_id()) main_thread_id = std::this_thread::get_id();
  // The last argument 0 keeps a driver that is already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  window = SDL_CreateWindow("dx9 test", 0, 0, W, H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  app_hwnd = window;
  isFullscreen = false;
  ASSERT_TRUE(init_d3d(window, W, H));
}

void Dx9Test::TearDown() {
  close_d3d();
  app_hwnd = nullptr;
  // TearDown also runs after a fatal failure in SetUp, so the window may not exist.
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
