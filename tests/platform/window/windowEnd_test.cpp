// How the end of the window reaches the program on an X desktop: a close by
// the desktop (with the fatal error box up too), an X error on some other
// resource, the window destroyed from outside, before its device is made too,
// the connection killed. The layer's video subsystem and a
// lost window last for the process,
// so each case runs in a child process of its own and tells what it saw on its
// standard error.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "d3d9.h"
#include "displayErrors.h"
#include "endRequestHook.h"
#include "instantDestroyer.h"
#include "textCount.h"
#include "virtualDisplay.h"
#include "winLayer.h"
#include "windowRequests.h"

namespace {

struct ChildRun {
  int code = -1;    // -1: killed
  std::string err;  // its standard error
};

ChildRun run_in_child(const std::function<int()>& scenario) {
  char path[] = "/tmp/qy_window_end_XXXXXX";
  int fd = mkstemp(path);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 2);
    _exit(scenario());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(fd);
  ChildRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  r.err = text.str();
  unlink(path);
  return r;
}

int closes = 0, destroys = 0, quits = 0;
int end_hooks = 0, destroys_before_end_hook = -1;

void count_end_hook() {
  if (end_hooks++ == 0) destroys_before_end_hook = destroys;
}

// The engine's window procedure, as far as the end goes.
int64_t ending_proc(HWND w, unsigned message, uint64_t wParam, int64_t lParam) {
  if (message == WM_CLOSE) closes++;
  if (message == WM_DESTROY) destroys++, win_post_quit_message();
  return message == WM_DESTROY ? 0 : win_def_window_proc(w, message, wParam, lParam);
}

void pump_for(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    WinMsg m;
    while (win_peek_message(&m))
      if (m.message == WM_QUIT)
        quits++;
      else
        win_dispatch_message(m);
    SDL_Delay(5);
  }
}

void print_messages(const char* when) {
  fprintf(stderr, "%s: %d WM_CLOSE, %d WM_DESTROY, %d WM_QUIT\n", when, closes, destroys, quits);
}

// The layer's window on the display, shown and managed; its X connection and
// window in `x` (null when none came).
HWND show_window(const std::string& display, SDL_SysWMinfo* x) {
  // The test process may have shown windows through another video driver.
  SDL_Quit();
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("DISPLAY", display.c_str(), 1);
  if (!win_register_class("WindowEndTest", ending_proc)) return nullptr;
  HWND w = win_create_window("window end", 0, 0, 320, 200, false, false);
  pump_for(300);
  SDL_VERSION(&x->version);
  return w && SDL_GetWindowWMInfo(w, x) && x->subsystem == SDL_SYSWM_X11 ? w : nullptr;
}

// What the desktop does to the window, through a connection of its own (an
// error handler of the test's would replace the layer's: Xlib has one a process).
void from_the_desktop(const std::string& display, const std::function<void(Display*)>& act) {
  Display* d = XOpenDisplay(display.c_str());
  act(d);
  XSync(d, False);
  XCloseDisplay(d);
}

// As the close button of its frame asks the window's program to close it.
void ask_to_close(Display* d, Window w) {
  XEvent e = {};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
}

int close_by_the_desktop(const std::string& display) {
  win_on_end_request(count_end_hook);
  SDL_SysWMinfo x;
  if (!show_window(display, &x)) return 2;
  from_the_desktop(display, [&](Display* d) { ask_to_close(d, x.info.x11.window); });
  pump_for(500);
  print_messages("closed");
  if (end_hooks > 0) fprintf(stderr, "closed: the end hook ran before %d WM_DESTROY\n", destroys_before_end_hook);
  return 0;
}

// As the desktop tells a window that part of it shows again.
void expose(Display* d, Window w) {
  XEvent e = {};
  e.xexpose.type = Expose;
  e.xexpose.window = w;
  e.xexpose.width = e.xexpose.height = 10;
  XSendEvent(d, w, False, NoEventMask, &e);
}

// The window closed while the fatal error box's wait serves it, with other
// events of the desktop, sent after the close, read in the same poll. The box
// is this program started again in box mode.
int close_while_the_box_is_up(const std::string& display, bool exposedAfter) {
  SDL_SysWMinfo x;
  HWND w = show_window(display, &x);
  if (!w) return 2;
  unsetenv("QY_TEST");  // the box is not shown under the test runner
  setenv("QY_ERROR_BOX_SECONDS", "30", 1);
  from_the_desktop(display, [&](Display* d) {
    ask_to_close(d, x.info.x11.window);
    if (exposedAfter) expose(d, x.info.x11.window);
  });
  win_error_box(w, "window end box", "closed while up");
  return 0;
}

// A request on a window id that no longer names a window fails with BadWindow.
void fail_a_request_on(Display* d, Window w) {
  XMapWindow(d, w);
  XSync(d, False);
}

int lose_the_window(const std::string& display) {
  SDL_SysWMinfo x;
  if (!show_window(display, &x)) return 2;
  Display* d = x.info.x11.display;
  Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(d, other);
  fail_a_request_on(d, other);
  pump_for(100);
  fprintf(stderr, "another resource: lost %d, end asked %d\n", display_window_lost(), win_end_requested());
  print_messages("another resource");
  // Goes with the window, as what the GL made on it does.
  Window inside = XCreateSimpleWindow(d, x.info.x11.window, 0, 0, 10, 10, 0, 0, 0);
  from_the_desktop(display, [&](Display* desktop) { XDestroyWindow(desktop, x.info.x11.window); });
  for (int i = 0; i < 3; i++) fail_a_request_on(d, x.info.x11.window);
  fail_a_request_on(d, inside);
  pump_for(300);
  fprintf(stderr, "destroyed: lost %d, end asked %d\n", display_window_lost(), win_end_requested());
  print_messages("destroyed");
  return 0;
}

// The window's connection killed from outside, then a round trip on it, as a
// present's XSync makes.
int meet_a_killed_connection(const std::string& display) {
  SDL_SysWMinfo x;
  if (!show_window(display, &x)) return 2;
  from_the_desktop(display, [&](Display* desktop) { XKillClient(desktop, x.info.x11.window); });
  XSync(x.info.x11.display, False);
  fprintf(stderr, "killed: lost %d, end asked %d\n", display_connection_lost(), win_end_requested());
  return 0;
}

D3DPRESENT_PARAMETERS windowed_params() {
  D3DPRESENT_PARAMETERS pp = {};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  return pp;
}

IDirect3DDevice9Ex* make_device(HWND w) {
  IDirect3D9Ex* d3d = nullptr;
  if (FAILED(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d))) return nullptr;
  D3DPRESENT_PARAMETERS pp = windowed_params();
  IDirect3DDevice9Ex* dev = nullptr;
  d3d->CreateDeviceEx(0, D3DDEVTYPE_HAL, w, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, nullptr, &dev);
  return dev;
}

// Frames (the first on a new device) and a reset after the window was
// destroyed, before anything else noted its loss, as a splash frame of the
// start-up comes. `presentedBefore` frames come before the loss.
int present_on_a_lost_window(const std::string& display, int presentedBefore) {
  SDL_SysWMinfo x;
  HWND w = show_window(display, &x);
  if (!w) return 2;
  IDirect3DDevice9Ex* dev = presentedBefore > 0 ? make_device(w) : nullptr;
  for (int i = 0; i < presentedBefore; i++) dev->Present(nullptr, nullptr, nullptr, nullptr);
  from_the_desktop(display, [&](Display* desktop) { XDestroyWindow(desktop, x.info.x11.window); });
  if (!dev) dev = make_device(w);
  if (!dev) return 3;
  for (int i = 0; i < 3; i++) dev->Present(nullptr, nullptr, nullptr, nullptr);
  D3DPRESENT_PARAMETERS pp = windowed_params();
  dev->Reset(&pp);
  dev->Present(nullptr, nullptr, nullptr, nullptr);
  fprintf(stderr, "presented: %d puts, %d after the loss, %d mode changes, end asked %d\n", window_requests.puts,
          window_requests.putsAfterLoss, window_requests.modeChanges, win_end_requested());
  return 0;
}

// The program's connection killed from outside, as xkill kills it, with an
// event the desktop sent its window just before still to be read: a change of
// the window's state, whose handling asks the server again.
int pump_a_killed_connection(const std::string& display) {
  SDL_SysWMinfo x;
  if (!show_window(display, &x)) return 2;
  Window w = x.info.x11.window;
  from_the_desktop(display, [&](Display* d) {
    Atom hidden = XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hidden), 1);
    XKillClient(d, w);
  });
  pump_for(200);
  fprintf(stderr, "killed: lost %d, end asked %d, %d event polls after the loss\n", display_connection_lost(),
          win_end_requested(), window_requests.eventPollsAfterConnectionLoss);
  print_messages("killed");
  return 0;
}

// Set while the layer's first look at the window it made waits for the
// window's loss: the display it is on.
std::string held_until_lost;

bool on_the_root(Display* d, Window w) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return false;
  bool found = std::find(children, children + count, w) != children + count;
  XFree(children);
  return found;
}

// A loaded machine let the layer go on from the window's making before the
// desktop tool could destroy it; here the tool's destroy always comes first.
// The look goes through a connection of the test's own, with no requests that
// can fail.
void wait_until_lost(Window w) {
  Display* d = XOpenDisplay(held_until_lost.c_str());
  held_until_lost.clear();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (d && on_the_root(d, w) && std::chrono::steady_clock::now() < until) SDL_Delay(5);
  if (d) XCloseDisplay(d);
}

}  // namespace

extern "C" SDL_bool SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info) {
  static auto call = reinterpret_cast<SDL_bool (*)(SDL_Window*, SDL_SysWMinfo*)>(
      dlsym(RTLD_NEXT, "SDL_GetWindowWMInfo"));
  SDL_bool got = call(window, info);
  if (got && !held_until_lost.empty() && info->subsystem == SDL_SYSWM_X11) wait_until_lost(info->info.x11.window);
  return got;
}

namespace {

// Each window destroyed by a desktop tool the instant it is made.
int make_a_window_destroyed_as_it_is_made(const std::string& display) {
  InstantDestroyer destroyer(display, InstantDestroyer::MADE);
  if (!destroyer.ready) return 2;
  SDL_Quit();
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("DISPLAY", display.c_str(), 1);
  if (!win_register_class("WindowEndTest", ending_proc)) return 3;
  held_until_lost = display;
  HWND w = win_create_window("window end", 0, 0, 320, 200, false, false);
  fprintf(stderr, "made: %s, lost %d, end asked %d, shown %d after the loss\n", w ? "a window" : "none",
          display_window_lost(), win_end_requested(), window_requests.showsAfterLoss);
  return destroyer.stop() >= 1 ? 0 : 4;
}

// The error box's process is this program started again, as the game's is.
__attribute__((constructor)) void run_as_error_box(int argc, char** argv) { win_run_error_box_process(argc, argv); }

class WindowEnd : public ::testing::Test {
 protected:
  VirtualDisplay display{"640x480x24", true};

  void SetUp() override {
    ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
    ASSERT_TRUE(display.windowManaged) << "no openbox (scripts/setup installs it)";
  }
};

// SDL reports a close by the desktop twice (the window's close, then the quit
// of the last window): the program hears it once. The close is a request to
// end as a signal is: its hook runs where the close arrives, before the window
// goes (it gives an inactive program its priority back).
TEST_F(WindowEnd, OneCloseOfTheWindowReachesTheProgramOnce) {
  ChildRun r = run_in_child([&] { return close_by_the_desktop(display.name); });
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "closed: 1 WM_CLOSE, 1 WM_DESTROY, 1 WM_QUIT\n"), 1) << r.err;
  EXPECT_EQ(count_of(r.err, "closed: the end hook ran before 0 WM_DESTROY\n"), 1) << r.err;
}

// A close of the window while the fatal error box is up closes the box, also
// when more of the desktop's events come after it in the same read.
TEST_F(WindowEnd, ACloseOfTheWindowClosesTheErrorBoxWhateverFollowsIt) {
  for (bool exposedAfter : {false, true}) {
    SCOPED_TRACE(exposedAfter ? "an expose after it" : "alone");
    ChildRun r = run_in_child([&] { return close_while_the_box_is_up(display.name, exposedAfter); });
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(count_of(r.err, "error box closed: the game's window was closed\n"), 1) << r.err;
  }
}

// An X error on another resource is printed and the program goes on; the
// window destroyed from outside is told once, however many requests fail on
// it or on what went with it, and ends the program as one close does, with no
// X error printed.
TEST_F(WindowEnd, OnlyTheLossOfTheWindowItselfEndsTheProgram) {
  ChildRun r = run_in_child([&] { return lose_the_window(display.name); });
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "X error"), 1) << r.err;
  EXPECT_EQ(count_of(r.err, "X error: BadWindow"), 1) << r.err;
  EXPECT_EQ(count_of(r.err, "X Error"), 0) << r.err;
  EXPECT_EQ(count_of(r.err, "another resource: lost 0, end asked 0\n"), 1) << r.err;
  EXPECT_EQ(count_of(r.err, "another resource: 0 WM_CLOSE, 0 WM_DESTROY, 0 WM_QUIT\n"), 1) << r.err;
  EXPECT_EQ(count_of(r.err, "the window was destroyed: closing\n"), 1) << r.err;
  EXPECT_EQ(count_of(r.err, "destroyed: lost 1, end asked 1\n"), 1) << r.err;
  EXPECT_EQ(count_of(r.err, "destroyed: 1 WM_CLOSE, 1 WM_DESTROY, 1 WM_QUIT\n"), 1) << r.err;
}

// A request that meets a connection killed from outside notes the loss and
// leaves the display's lock as it found it: Xlib's loss path unlocks the
// display, and the request unlocked it once more on its return (a
// ThreadSanitizer build reports the second unlock).
TEST_F(WindowEnd, ARequestThatMeetsAKilledConnectionNotesItAndLeavesTheLockAsItWas) {
  ChildRun r = run_in_child([&] { return meet_a_killed_connection(display.name); });
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "killed: lost 1, end asked 1\n"), 1) << r.err;
  EXPECT_EQ(count_of(r.err, "ThreadSanitizer"), 0) << r.err;
}

// The window destroyed before a frame, on a device made before or after the
// loss: the loss is noted by the put that first fails on it, no frame is put
// into it after that, a reset does not show it again, and the program is asked
// to end with no X error printed.
TEST_F(WindowEnd, NothingIsDrawnToAWindowDestroyedFromOutside) {
  struct Case {
    int presentedBefore;
    const char* seen;
  } cases[] = {
      {1, "presented: 2 puts, 0 after the loss, 0 mode changes, end asked 1\n"},
      {0, "presented: 0 puts, 0 after the loss, 0 mode changes, end asked 1\n"},
  };
  for (const Case& c : cases) {
    ChildRun r = run_in_child([&] { return present_on_a_lost_window(display.name, c.presentedBefore); });
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(count_of(r.err, c.seen), 1) << r.err;
    EXPECT_EQ(count_of(r.err, "X error"), 0) << r.err;
    EXPECT_EQ(count_of(r.err, "X Error"), 0) << r.err;
  }
}

// No failure of the lost window is printed, and a window lost while it was
// made is not shown.
TEST_F(WindowEnd, AWindowDestroyedWhileItIsMadeIsNotShown) {
  ChildRun r = run_in_child([&] { return make_a_window_destroyed_as_it_is_made(display.name); });
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "made: a window, lost 1, end asked 1, shown 0 after the loss\n"), 1) << r.err;
  EXPECT_EQ(count_of(r.err, "X error"), 0) << r.err;
  EXPECT_EQ(count_of(r.err, "X Error"), 0) << r.err;
}

// A connection killed from outside is closed as a close of the window is, and
// SDL's events are not read from it again: its event code takes the failed
// answers of a lost connection for the server's.
TEST_F(WindowEnd, AKilledConnectionEndsTheProgramAndIsNotReadAgain) {
  ChildRun r = run_in_child([&] { return pump_a_killed_connection(display.name); });
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "killed: lost 1, end asked 1, 0 event polls after the loss\n"), 1) << r.err;
  EXPECT_EQ(count_of(r.err, "killed: 1 WM_CLOSE, 1 WM_DESTROY, 1 WM_QUIT\n"), 1) << r.err;
  EXPECT_EQ(count_of(r.err, "X error"), 0) << r.err;
  EXPECT_EQ(count_of(r.err, "X Error"), 0) << r.err;
}

// A hook whose system call fails, as restoring the priority does where the
// system refuses it.
void failing_end_hook() { close(-1); }

// A signal interrupts code that may be about to read errno: the handler and
// its hook leave it as they found it.
TEST(EndSignal, KeepsErrno) {
  ChildRun r = run_in_child([] {
    win_on_end_request(failing_end_hook);
    errno = ERANGE;
    raise(SIGTERM);
    int seen = errno;
    fprintf(stderr, "errno %s, end asked %d\n", seen == ERANGE ? "kept" : strerror(seen), win_end_requested());
    return 0;
  });
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "errno kept, end asked 1\n"), 1) << r.err;
}

}  // namespace
