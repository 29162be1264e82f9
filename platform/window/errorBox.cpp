// The message box of a fatal error, on a desktop.
//
// The process must end after a fatal error whether or not anyone answers the
// box: a full-screen window would hide it, and a player may be away. So the
// window leaves full screen first, and the box is shown by a thread of its own
// while the caller waits a limited time. SDL's X11 box runs in a child process
// that its thread waits for; when the time is up, or the program is asked to
// end, that child is ended and the caller goes on to the shutdown.
//
// The child must not outlive the program, however it ends: it dies with the
// box's thread (that is, with the process), and SIGTERM and SIGINT take their
// default action in it (it inherits handlers that would only note a request in
// a copy of the program nobody runs).
#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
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
constexpr auto END_REQUEST_POLL = std::chrono::milliseconds(50);

// Set on the box's thread, so that only the processes it forks are prepared.
thread_local bool forks_the_box = false;
pid_t box_parent = 0;

void prepare_box_child() {
  if (!forks_the_box) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  if (getppid() != box_parent) _exit(1);  // the program ended before the line above
}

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

// The game's full screen is a borderless window kept above all others: the
// box, a window of its own with no owner, would come up under it. So such a
// window gives up its place above the others and is minimised.
void leave_full_screen(HWND w) {
  if (!w) return;
  SDL_SetWindowGrab(w, SDL_FALSE);
  SDL_SetRelativeMouseMode(SDL_FALSE);
  SDL_ShowCursor(SDL_ENABLE);
  Uint32 flags = SDL_GetWindowFlags(w);
  if (flags & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(w, 0);
  if (flags & SDL_WINDOW_ALWAYS_ON_TOP) SDL_SetWindowAlwaysOnTop(w, SDL_FALSE);
  if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP)) SDL_MinimizeWindow(w);
  SDL_PumpEvents();
}

void show(std::shared_ptr<BoxThread> box) {
  {
    std::lock_guard lock(box->mutex);
    box->tid = pid_t(syscall(SYS_gettid));
  }
  forks_the_box = true;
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

// Until the box is answered; false when the wait ran out or the program was asked to end.
bool wait_for_answer(BoxThread& box, std::unique_lock<std::mutex>& lock) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(win_error_box_seconds());
  while (!box.done) {
    if (win_end_requested()) {
      fprintf(stderr, "error box closed: the program was asked to end\n");
      return false;
    }
    if (std::chrono::steady_clock::now() >= until) {
      fprintf(stderr, "error box not answered in %d s: closed\n", win_error_box_seconds());
      return false;
    }
    box.answered.wait_for(lock, END_REQUEST_POLL);
  }
  return true;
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
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once, [] { pthread_atfork(nullptr, nullptr, prepare_box_child); });
  box_parent = getpid();
  auto box = std::make_shared<BoxThread>();
  box->caption = caption, box->text = text;
  std::thread(show, box).detach();
  std::unique_lock lock(box->mutex);
  if (wait_for_answer(*box, lock)) return box->shown;
  end_children_of(box->tid);
  // SDL puts the pointer back as the box returns: done before the shutdown
  // takes the window away.
  box->answered.wait_for(lock, std::chrono::seconds(5), [&] { return box->done; });
  return true;
}
