// The message box of a fatal error, on a desktop.
//
// The process must end after a fatal error whether or not anyone answers the
// box: a full-screen window would hide it, and a player may be away. So the
// window leaves full screen first, and the box is shown by a thread of its own
// while the caller waits a limited time. The box is a process of its own: the
// program started again in box mode, which shows it with SDL and ends. Not a
// fork that shows it: the copy a fork makes of a program with many threads may
// find a lock of the allocator held by a thread the copy does not have (the
// sanitizers' allocator was seen to hang so), and posix_spawn runs nothing but
// its own system calls between the fork and the exec. When the time is up, or
// the program is asked to end, the box process is ended and the caller goes on
// to the shutdown.
//
// The box process must not outlive the program, however it ends: it dies with
// the box's thread (that is, with the process), and SIGTERM and SIGINT take
// their default action in it.
//
// While the box is up the game's window stays on the desktop, and the main
// thread that services it is stopped (or is the one waiting). So the waiting
// thread services it: the window manager's pings are answered (else it marked
// the game not responding and offered to kill it), the box is kept above it,
// and a close of it answers the box. Nothing else it receives is acted on: no
// game code may run now.
#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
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
#include <vector>

#include "boxAbove.h"
#include "displayErrors.h"
#include "winLayer.h"

extern char** environ;

namespace {

constexpr int DEFAULT_BOX_SECONDS = 60;
constexpr auto END_REQUEST_POLL = std::chrono::milliseconds(50);
// Set in a box process's environment to the program's process id.
const char BOX_PARENT_VAR[] = "QY_ERROR_BOX_PARENT";

pid_t box_process = 0;

void die_with_parent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);  // it ended before the line above
}

struct BoxThread {
  std::string caption, text;
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool shown = false;
  bool givenUp = false;
  pid_t process = 0;
};

// The program's environment without a box parent of its own, and the parent's.
std::vector<std::string> box_environment() {
  std::vector<std::string> env;
  size_t nameLength = strlen(BOX_PARENT_VAR);
  for (char** e = environ; *e; e++)
    if (strncmp(*e, BOX_PARENT_VAR, nameLength) != 0 || (*e)[nameLength] != '=') env.push_back(*e);
  env.push_back(std::string(BOX_PARENT_VAR) + "=" + std::to_string(getpid()));
  return env;
}

// The box process, or 0 when it could not be started.
pid_t start_box_process(const BoxThread& box) {
  std::vector<std::string> env = box_environment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe", caption = box.caption, text = box.text;
  char* argv[] = {exe.data(), caption.data(), text.data(), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, ends;
  sigemptyset(&none);
  sigemptyset(&ends);
  sigaddset(&ends, SIGTERM);
  sigaddset(&ends, SIGINT);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &ends);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), nullptr, &attr, argv, envp.data()) != 0) pid = 0;
  posix_spawnattr_destroy(&attr);
  return pid;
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
  if (!display_connection_lost()) SDL_PumpEvents();
}

void show(std::shared_ptr<BoxThread> box) {
  pid_t process = start_box_process(*box);
  {
    std::lock_guard lock(box->mutex);
    box->process = process;
    if (box->givenUp && process) kill(process, SIGKILL);
  }
  int status = 0;
  bool shown = process && waitpid(process, &status, 0) == process && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::lock_guard lock(box->mutex);
  box->shown = shown;
  box->done = true;
  box->answered.notify_all();
}

// The game's window while its box is up; none before the window is made.
struct GameWindow {
  HWND window = nullptr;
  bool boxAbove = false;
};

// True when the window was closed. SDL answers the pings as it reads the
// window's events; the rest are dropped. No box process yet: 0.
bool serve_game_window(GameWindow& game, pid_t boxProcess) {
  // A connection found lost here asks the program to end, which ends the wait.
  if (!game.window || display_connection_lost() || display_window_lost()) return false;
  SDL_Event e;
  bool closed = false;
  while (SDL_PollEvent(&e))
    closed |= e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
  if (!game.boxAbove) game.boxAbove = put_box_above(game.window, boxProcess);
  return closed;
}

// Until the box is answered; false when the wait ran out, or the program was
// asked to end or its window closed.
bool wait_for_answer(BoxThread& box, GameWindow& game, std::unique_lock<std::mutex>& lock) {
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
    const pid_t process = box.process;
    lock.unlock();
    bool closed = serve_game_window(game, process);
    lock.lock();
    if (closed) {
      fprintf(stderr, "error box closed: the game's window was closed\n");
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

bool win_error_box_shows() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || getenv("QY_TEST") || display_connection_lost()) return false;
  return strcmp(driver, "x11") == 0 || strcmp(driver, "wayland") == 0;
}

bool win_error_box(HWND window, const char* caption, const char* text) {
  if (!win_error_box_shows()) return false;
  leave_full_screen(window);
  auto box = std::make_shared<BoxThread>();
  box->caption = caption, box->text = text;
  std::thread(show, box).detach();
  GameWindow game{window};
  std::unique_lock lock(box->mutex);
  if (wait_for_answer(*box, game, lock)) return box->shown;
  box->givenUp = true;
  if (box->process) kill(box->process, SIGKILL);
  return true;
}

void win_run_error_box_process(int argc, char** argv) {
  const char* parent = getenv(BOX_PARENT_VAR);
  if (!parent) return;
  die_with_parent(pid_t(atoi(parent)));
  if (argc != 3) _exit(1);
  // SDL shows the box in a fork of its own, which must die with this process.
  box_process = getpid();
  pthread_atfork(nullptr, nullptr, [] { die_with_parent(box_process); });
  bool shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, argv[1], argv[2], nullptr) == 0;
  _exit(shown ? 0 : 1);
}
