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

#include <algorithm>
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

const D3DCOLOR RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF, WHITE = 0xFFFFFFFF;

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

// The frame's quarters: red and green above, blue and white below.
void present_quarters(IDirect3DDevice9Ex* dev, Size frame) {
  const int x = frame.w / 2, y = frame.h / 2;
  const struct {
    D3DRECT r;
    D3DCOLOR c;
  } quarters[] = {{{0, 0, x, y}, RED}, {{x, 0, frame.w, y}, GREEN}, {{0, y, x, frame.h}, BLUE},
                  {{x, y, frame.w, frame.h}, WHITE}};
  for (const auto& q : quarters) dev->Clear(1, &q.r, D3DCLEAR_TARGET, q.c, 1, 0);
  dev->Present(nullptr, nullptr, nullptr, nullptr);
}

// The child's side: a window of `window` size on the display and a device with
// a back buffer of `frame` size. It tells the window's X id, then after its
// first present whether SDL drew into the window with a GL renderer of its own
// ('g') or not ('n'). It presents on until it is killed or, `once`, presents
// again at each window size it hears, telling 'p' when that is shown.
int present(const std::string& display, Size window, Size frame, bool once, int tell, int hear) {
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
  present_quarters(dev, frame);
  if (write(tell, SDL_GetRenderer(w) ? "g" : "n", 1) != 1) return 4;
  for (Size next; !once || read(hear, &next, sizeof next) == sizeof next;) {
    if (once) SDL_SetWindowSize(w, next.w, next.h);
    present_quarters(dev, frame);
    if (once && write(tell, "p", 1) != 1) return 4;
  }
  return 0;
}

class Presenter {
 public:
  Window window = 0;
  char renderer = 0;  // as the child told

  Presenter(const std::string& display, Size window, Size frame, bool once) {
    int fromChild[2], toChild[2];
    if (pipe(fromChild) != 0 || pipe(toChild) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fromChild[0]), close(toChild[1]);
      _exit(present(display, window, frame, once, fromChild[1], toChild[0]));
    }
    close(fromChild[1]), close(toChild[0]);
    tell = toChild[1], hear = fromChild[0];
    if (read(hear, &this->window, sizeof this->window) != sizeof this->window || read(hear, &renderer, 1) != 1)
      this->window = 0;
  }
  ~Presenter() {
    close(tell), close(hear);
    if (pid <= 0) return;  // kill(-1) would end every process the test may signal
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

  // A child made `once` resizes its window and presents; true once that shows.
  bool presentAt(Size window) {
    char shown = 0;
    return write(tell, &window, sizeof window) == sizeof window && read(hear, &shown, 1) == 1 && shown == 'p';
  }

 private:
  pid_t pid = -1;
  int tell = -1, hear = -1;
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

// Rows and columns of the frame keep their order; a window of another aspect
// shows the whole frame scaled and centred between black bars.
const FittedCase FITTED_CASES[] = {
    {"same size", {200, 100}, {200, 100}, {{50, 10, 0xFF0000}, {150, 40, 0x00FF00}, {50, 60, 0x0000FF}, {150, 90, 0xFFFFFF}}},
    {"bars above and below", {320, 320}, {160, 80}, {{80, 40, 0}, {80, 120, 0xFF0000}, {240, 200, 0xFFFFFF}, {240, 280, 0}}},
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

// Where a window shows a picture: the bounds of its pixels that are not black.
struct Shown {
  int left, top, right, bottom;  // right and bottom past the last
  XImage* image;
  unsigned rgb(int x, int y) const { return unsigned(XGetPixel(image, x, y)) & 0xFFFFFF; }
};

Shown picture_in(XImage* image, Size window) {
  Shown s{window.w, window.h, 0, 0, image};
  for (int y = 0; y < window.h; y++)
    for (int x = 0; x < window.w; x++)
      if (s.rgb(x, y) != 0) {
        s.left = std::min(s.left, x), s.right = std::max(s.right, x + 1);
        s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y + 1);
      }
  return s;
}

// The whole frame, scaled to touch two opposite sides of the window with its
// aspect kept (to a pixel), centred (to a pixel), the right way up and round.
void expect_fitted(const Shown& s, Size window, Size frame) {
  ASSERT_LT(s.left, s.right) << "nothing shown";
  const double scale = std::min(double(window.w) / frame.w, double(window.h) / frame.h);
  EXPECT_NEAR(s.right - s.left, frame.w * scale, 1);
  EXPECT_NEAR(s.bottom - s.top, frame.h * scale, 1);
  EXPECT_TRUE((s.left == 0 && s.right == window.w) || (s.top == 0 && s.bottom == window.h));
  EXPECT_LE(std::abs(s.left - (window.w - s.right)), 1);
  EXPECT_LE(std::abs(s.top - (window.h - s.bottom)), 1);
  const int w = s.right - s.left, h = s.bottom - s.top;
  const Sample quarters[] = {{s.left + w / 4, s.top + h / 4, 0xFF0000},
                             {s.right - 1 - w / 4, s.top + h / 4, 0x00FF00},
                             {s.left + w / 4, s.bottom - 1 - h / 4, 0x0000FF},
                             {s.right - 1 - w / 4, s.bottom - 1 - h / 4, 0xFFFFFF}};
  for (const Sample& q : quarters) EXPECT_EQ(s.rgb(q.x, q.y), q.rgb) << "at " << q.x << "," << q.y;
}

// A window resized one step after another shows the whole frame at each size:
// at the frame's, one pixel off it and far from it, either way in each
// direction. Each height is also reached from another of the same width.
TEST(WindowPresent, EveryWindowSizeShowsTheWholeFrameFitted) {
  VirtualDisplay display{"640x480x24"};
  ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
  Display* d = XOpenDisplay(display.name.c_str());
  ASSERT_NE(d, nullptr);
  const Size frame = {200, 100};
  const Size sizes[] = {{200, 100}, {200, 101}, {201, 100}, {199, 100}, {200, 99}, {200, 400}, {200, 60},
                        {600, 100}, {60, 100}, {201, 101}, {199, 99},  {100, 50}, {40, 300}, {600, 450}};
  Presenter p(display.name, {200, 100}, frame, true);
  ASSERT_NE(p.window, 0u) << "the presenting child failed";
  for (const Size& window : sizes) {
    SCOPED_TRACE(std::to_string(window.w) + "x" + std::to_string(window.h));
    ASSERT_TRUE(p.presentAt(window));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, p.window, &a));
    ASSERT_EQ(a.width, window.w);
    ASSERT_EQ(a.height, window.h);
    XImage* image = XGetImage(d, p.window, 0, 0, unsigned(window.w), unsigned(window.h), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    expect_fitted(picture_in(image, window), window, frame);
    XDestroyImage(image);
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
