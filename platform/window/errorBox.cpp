// The message box of a fatal error, on a desktop.
//
// The process must end after a fatal error whether or not anyone answers the
// box: a full-screen window would hide it, and a player may be away. So the
// window leaves full screen first, and the box is shown by a thread of its own
// while the caller waits a limited time. SDL's X11 box runs in a child process
// that its thread waits for; when the time is up, that child is ended and the
// caller goes on to the shutdown.
#include <SDL2/SDL.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "winLayer.h"

namespace {

constexpr int DEFAULT_BOX_SECONDS = 60;

struct BoxThread {
  std::string caption, text;
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool shown = false;
  pid_t tid = 0;
};

bool on_a_desktop() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || getenv("QY_TEST")) return false;
  return strcmp(driver, "x11") == 0 || strcmp(driver, "wayland") == 0;
}

void leave_full_screen(HWND w) {
  if (!w) return;
  SDL_SetWindowGrab(w, SDL_FALSE);
  SDL_SetRelativeMouseMode(SDL_FALSE);
  SDL_ShowCursor(SDL_ENABLE);
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) {
    SDL_SetWindowFullscreen(w, 0);
    SDL_MinimizeWindow(w);
  }
  SDL_PumpEvents();
}

void show(std::shared_ptr<BoxThread> box) {
  {
    std::lock_guard lock(box->mutex);
    box->tid = pid_t(syscall(SYS_gettid));
  }
  bool shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, box->caption.c_str(), box->text.c_str(), nullptr) == 0;
  std::lock_guard lock(box->mutex);
  box->shown = shown;
  box->done = true;
  box->answered.notify_all();
}

// The processes the box's thread started: SDL's box child.
void end_children_of(pid_t tid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%d/children", int(tid));
  FILE* f = fopen(path, "r");
  if (!f) return;
  for (int pid; fscanf(f, "%d", &pid) == 1;) kill(pid, SIGKILL);
  fclose(f);
}

}  // namespace

// QY_ERROR_BOX_SECONDS shortens the wait, for tests that leave the box unanswered.
int win_error_box_seconds() {
  const char* s = getenv("QY_ERROR_BOX_SECONDS");
  int n = s ? atoi(s) : 0;
  return n > 0 ? n : DEFAULT_BOX_SECONDS;
}

bool win_error_box(HWND window, const char* caption, const char* text) {
  if (!on_a_desktop()) return false;
  leave_full_screen(window);
  auto box = std::make_shared<BoxThread>();
  box->caption = caption, box->text = text;
  std::thread(show, box).detach();
  std::unique_lock lock(box->mutex);
  if (box->answered.wait_for(lock, std::chrono::seconds(win_error_box_seconds()), [&] { return box->done; }))
    return box->shown;
  fprintf(stderr, "error box not answered in %d s: closed\n", win_error_box_seconds());
  end_children_of(box->tid);
  // SDL puts the pointer back as the box returns: done before the shutdown
  // takes the window away.
  box->answered.wait_for(lock, std::chrono::seconds(5), [&] { return box->done; });
  return true;
}
