// Xlib's own error handlers print the error and call exit() on whichever thread
// made the request: static destructors then ran under the running worker
// threads (which failed their assertions on the destroyed task table) and the
// log stopped mid-way. So errors are handled here instead:
// - a request on the window failing with BadWindow or BadDrawable means the
//   window was destroyed from outside; a lost connection means the server or the
//   window manager dropped the client. Either asks the program to end, as a close
//   does, and the requests that follow fail quietly until the shutdown is through
//   (a lost display keeps failing each request without calling exit());
// - any other error is printed as Xlib prints it, and the program goes on.
// A forked child (the error box's) keeps Xlib's behaviour.
#include "displayErrors.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "endRequest.h"

namespace {

pid_t owner = 0;
Window watched = 0;
XErrorHandler xlib_error_handler = nullptr;
XIOErrorHandler xlib_io_error_handler = nullptr;
std::atomic<bool> window_lost{false};

void print_error(Display* d, const XErrorEvent& e) {
  char text[256];
  XGetErrorText(d, e.error_code, text, sizeof text);
  fprintf(stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", text, e.request_code, e.minor_code,
          e.resourceid);
}

int on_error(Display* d, XErrorEvent* e) {
  if (getpid() != owner) return xlib_error_handler(d, e);
  bool gone = (e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid == watched;
  if (!gone) return print_error(d, *e), 0;
  if (!window_lost.exchange(true)) {
    print_error(d, *e);
    fprintf(stderr, "the window was destroyed: closing\n");
    note_end_request();
  }
  return 0;
}

int on_io_error(Display* d) {
  if (getpid() != owner) return xlib_io_error_handler(d);
  if (!window_lost.exchange(true)) {
    fprintf(stderr, "lost the connection to the X display %s: closing\n", DisplayString(d));
    note_end_request();
  }
  return 0;
}

// Returning keeps the process: the display stays marked as failed.
void on_io_error_exit(Display*, void*) {}

}  // namespace

bool display_window_lost() { return window_lost.load(); }

void watch_display_errors(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  owner = getpid();
  watched = info.info.x11.window;
  xlib_error_handler = XSetErrorHandler(on_error);
  xlib_io_error_handler = XSetIOErrorHandler(on_io_error);
  XSetIOErrorExitHandler(info.info.x11.display, on_io_error_exit, nullptr);
}
