// Presenting into a window on an X server: what the window shows, and that no
// moment of a present keeps the server from other clients. The presenting
// program is a child process with a window of its own, so that it can be
// stopped anywhere while the test talks to the server.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "d3d9.h"
#include "virtualDisplay.h"

namespace {

struct Size {
  int w, h;
};

const D3DCOLOR RED = 0xFFFF0000, BLUE = 0xFF0000FF;

IDirect3DDevice9Ex* make_device(SDL_Window* window, Size frame) {
  IDirect3D9Ex* d3d = nullptr;
  if (Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d) != D3D_OK) return nullptr;
  D3DPRESENT_PARAMETERS pp = {};
  pp.BackBufferWidth = UINT(frame.w);
  pp.BackBufferHeight = UINT(frame.h);
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  IDirect3DDevice9Ex* dev = nullptr;
  d3d->CreateDeviceEx(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, nullptr, &dev);
  return dev;
}

// The frame's top half red, its bottom half blue.
void present_halves(IDirect3DDevice9Ex* dev, Size frame) {
  D3DRECT top = {0, 0, frame.w, frame.h / 2}, bottom = {0, frame.h / 2, frame.w, frame.h};
  dev->Clear(1, &top, D3DCLEAR_TARGET, RED, 1, 0);
  dev->Clear(1, &bottom, D3DCLEAR_TARGET, BLUE, 1, 0);
  dev->Present(nullptr, nullptr, nullptr, nullptr);
}

// The child's side: a window of `window` size on the display and a device with
// a back buffer of `frame` size. It tells the window's X id, then after its
// first present whether SDL drew into the window with a GL renderer of its own
// ('g') or not ('n'), and presents on until it is killed (or waits, `once`).
int present(const std::string& display, Size window, Size frame, bool once, int tell) {
  SDL_Quit();
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("DISPLAY", display.c_str(), 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 2;
  SDL_Window* w = SDL_CreateWindow("present test", 0, 0, window.w, window.h, 0);
  IDirect3DDevice9Ex* dev = w ? make_device(w, frame) : nullptr;
  SDL_SysWMinfo x;
  SDL_VERSION(&x.version);
  if (!dev || !SDL_GetWindowWMInfo(w, &x)) return 3;
  Window id = x.info.x11.window;
  if (write(tell, &id, sizeof id) != sizeof id) return 4;
  present_halves(dev, frame);
  if (write(tell, SDL_GetRenderer(w) ? "g" : "n", 1) != 1) return 4;
  for (;;) {
    if (once)
      pause();
    else
      present_halves(dev, frame);
  }
}

class Presenter {
 public:
  Window window = 0;
  char renderer = 0;  // as the child told

  Presenter(const std::string& display, Size window, Size frame, bool once) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      _exit(present(display, window, frame, once, fds[1]));
    }
    close(fds[1]);
    if (read(fds[0], &this->window, sizeof this->window) != sizeof this->window || read(fds[0], &renderer, 1) != 1)
      this->window = 0;
    close(fds[0]);
  }
  ~Presenter() {
    kill(pid, SIGKILL);
    kill(pid, SIGCONT);
    waitpid(pid, nullptr, 0);
  }
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Returns once it is stopped, wherever it was.
  void stop() {
    kill(pid, SIGSTOP);
    int status;
    waitpid(pid, &status, WUNTRACED);
  }
  void resume() { kill(pid, SIGCONT); }

 private:
  pid_t pid = -1;
};

struct Sample {
  int x, y;
  unsigned rgb;
};

struct FittedCase {
  const char* name;
  Size window, frame;
  Sample samples[4];
};

// Rows of the frame keep their order; a window of another aspect shows the
// whole frame scaled and centred between black bars.
const FittedCase FITTED_CASES[] = {
    {"same size", {200, 100}, {200, 100}, {{100, 10, 0xFF0000}, {100, 40, 0xFF0000}, {100, 60, 0x0000FF}, {100, 90, 0x0000FF}}},
    {"bars above and below", {320, 320}, {160, 80}, {{160, 40, 0}, {160, 120, 0xFF0000}, {160, 200, 0x0000FF}, {160, 280, 0}}},
};

// The window shows the presented frame, put there as an image: SDL keeps no GL
// renderer on the window, which would draw into it with the driver again.
TEST(WindowPresent, TheWindowShowsTheFrameFittedAndTheRightWayUp) {
  VirtualDisplay display{"640x480x24"};
  ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
  Display* d = XOpenDisplay(display.name.c_str());
  ASSERT_NE(d, nullptr);
  for (const FittedCase& c : FITTED_CASES) {
    Presenter p(display.name, c.window, c.frame, true);
    ASSERT_NE(p.window, 0u) << c.name << ": the presenting child failed";
    EXPECT_EQ(p.renderer, 'n') << c.name;
    XImage* shown = XGetImage(d, p.window, 0, 0, unsigned(c.window.w), unsigned(c.window.h), AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr) << c.name;
    for (const Sample& s : c.samples)
      EXPECT_EQ(XGetPixel(shown, s.x, s.y) & 0xFFFFFF, s.rgb) << c.name << " at " << s.x << "," << s.y;
    XDestroyImage(shown);
  }
  XCloseDisplay(d);
}

// Whether the server answers another client's round trip within `ms`; a
// server held by a stopped client never answers.
bool answers_within(xcb_connection_t* c, int ms) {
  xcb_get_input_focus_cookie_t asked = xcb_get_input_focus(c);
  xcb_flush(c);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(c, asked.sequence, &reply, &error)) {
      free(reply);
      free(error);
      return true;
    }
    if (std::chrono::steady_clock::now() > until) return false;
    pollfd wait = {xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&wait, 1, 10);
  }
}

// Stopped at many moments of its presents (as a starved or stopped game is),
// the presenting program keeps no other client waiting. The bound is only there
// to end the test: a held server does not answer at all.
TEST(WindowPresent, AStoppedPresentKeepsNoOtherClientWaiting) {
  VirtualDisplay display{"640x480x24"};
  ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
  Presenter p(display.name, {320, 240}, {160, 120}, false);
  ASSERT_NE(p.window, 0u) << "the presenting child failed";
  xcb_connection_t* other = xcb_connect(display.name.c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  std::mt19937 random(126);
  for (int i = 0; i < 40; i++) {
    usleep(useconds_t(random() % 20000));
    p.stop();
    bool answered = answers_within(other, 8000);
    p.resume();
    ASSERT_TRUE(answered) << "the server kept another client waiting for the stopped program, stop " << i;
  }
  xcb_disconnect(other);
}

}  // namespace
