// The fatal error box kept above the game's window, on a desktop with a
// window manager, with the game in a process of its own (boxGame.cpp).
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "desktopWindows.h"
#include "virtualDisplay.h"

namespace {

const char BOX_TITLE[] = "Box game - FATAL ERROR";

class BoxGame {
 public:
  explicit BoxGame(const std::string& display) {
    pid = fork();
    if (pid != 0) return;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QY_ERROR_BOX_SECONDS", "600", 1);  // never runs out here
    unsetenv("QY_TEST");                       // the box shows only outside the test runner
    execl(BOX_GAME, BOX_GAME, BOX_TITLE, static_cast<char*>(nullptr));
    _exit(127);
  }
  ~BoxGame() {
    if (pid <= 0) return;  // kill(-1) would end every process the test may signal
    kill(pid, SIGKILL);    // its box process dies with it
    waitpid(pid, nullptr, 0);
  }
  BoxGame(const BoxGame&) = delete;
  BoxGame& operator=(const BoxGame&) = delete;

  // Still running.
  bool running() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid = -1;
};

// A window of the test's own titled as the game's box, once the window
// manager lists it among its clients.
Window managed_decoy(Display* d) {
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 80, 0, 0, 0);
  XStoreName(d, w, BOX_TITLE);
  XMapWindow(d, w);
  XSync(d, False);
  Atom clients = XInternAtom(d, "_NET_CLIENT_LIST", False);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    bool listed = false;
    if (XGetWindowProperty(d, DefaultRootWindow(d), clients, 0, 1 << 16, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success && format == 32)
      for (unsigned long i = 0; i < count && !listed; i++) listed = reinterpret_cast<Window*>(data)[i] == w;
    if (data) XFree(data);
    if (listed) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return None;
}

// Another program's window of the box's very title, listed before the box, is
// left alone: the game's own box is the one made to stay above the game.
TEST(BoxAbove, TheGamesOwnBoxIsKeptAboveItNotAnotherProgramsOfTheSameTitle) {
  VirtualDisplay display{"1024x768x24", true};
  ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
  ASSERT_TRUE(display.windowManaged) << "no openbox (scripts/setup installs it)";
  Display* d = XOpenDisplay(display.name.c_str());
  ASSERT_NE(d, nullptr);
  const Window decoy = managed_decoy(d);
  ASSERT_NE(decoy, None) << "the window manager never listed the decoy";
  DesktopWindows desktop(display.name);
  BoxGame game(display.name);
  // One of the two is marked once the box is up and managed; the bound only
  // keeps a box never marked from waiting on.
  Window box = None, marked = None;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (marked == None && game.running() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<Window> games = desktop.titled("box game");
    if (games.empty()) continue;
    for (Window w : desktop.titled(BOX_TITLE)) {
      if (w != decoy) box = w;
      if (desktop.transientFor(w) == games[0]) marked = w;
    }
  }
  EXPECT_NE(box, None) << "no box came up";
  EXPECT_EQ(marked, box) << (marked == decoy ? "the other program's window was marked" : "nothing was marked");
  EXPECT_EQ(desktop.transientFor(decoy), None);
  XCloseDisplay(d);
}

}  // namespace
