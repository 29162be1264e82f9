// Xlib's own error handlers print the error and call exit() on whichever thread
// made the request: static destructors then ran under the running worker
// threads (which failed their assertions on the destroyed task table) and the
// log stopped mid-way. So errors are handled here instead:
// - a request failing because the window it names no longer exists means the
//   window was destroyed from outside; a lost connection means the server or
//   the window manager dropped the client. Either asks the program to end, as
//   a close does, and the requests that follow, on any resource, fail quietly
//   until the shutdown is through (a lost display keeps failing each request
//   without calling exit()). Until the program's window is made, the only
//   windows its requests name are those SDL makes for it. A lost connection
//   is told apart: its requests fail without an answer, and SDL's event code
//   reads the missing answers as names (a null atom name compared), so
//   nothing may call SDL's video or events on it again;
// - any other error is printed as Xlib prints it, and the program goes on.
// A forked child (the error box's) keeps Xlib's behaviour.
#include "displayErrors.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "endRequest.h"
#include "endRequestHook.h"
#include "x11Window.h"
// Last: its min and max macros would break the headers above.
#include <X11/Xlibint.h>

namespace {

pid_t owner = 0;
std::atomic<Window> watched{0};
std::atomic<Display*> watched_display{nullptr};
XErrorHandler xlib_error_handler = nullptr;
XIOErrorHandler xlib_io_error_handler = nullptr;
std::atomic<bool> window_lost{false};
std::atomic<bool> connection_lost{false};
std::atomic<void (*)()> early_loss_hook{nullptr};

void print_error(Display* d, const XErrorEvent& e) {
  char text[256];
  XGetErrorText(d, e.error_code, text, sizeof text);
  fprintf(stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", text, e.request_code, e.minor_code,
          e.resourceid);
}

bool names_a_lost_window(const XErrorEvent& e) {
  bool missing = e.error_code == BadWindow || e.error_code == BadDrawable;
  Window w = watched.load();
  return missing && (w == 0 || e.resourceid == w);
}

int on_error(Display* d, XErrorEvent* e) {
  if (getpid() != owner) return xlib_error_handler(d, e);
  // What was made on the lost window (the GC frames are put with) fails in turn.
  if (window_lost.load()) return 0;
  if (!names_a_lost_window(*e)) return print_error(d, *e), 0;
  if (!window_lost.exchange(true)) {
    fprintf(stderr, "the window was destroyed: closing\n");
    note_end_request();
  }
  return 0;
}

void note_connection_lost(Display* d) {
  connection_lost.store(true);
  if (!window_lost.exchange(true)) {
    fprintf(stderr, "lost the connection to the X display %s: closing\n", DisplayString(d));
    note_end_request();
  }
}

int on_io_error(Display* d) {
  if (getpid() != owner) return xlib_io_error_handler(d);
  note_connection_lost(d);
  // Only the watched window's display keeps the process when this returns.
  if (d != watched_display.load())
    if (void (*end_now)() = early_loss_hook.load()) end_now();
  return 0;
}

// The server closed the connection. Xlib learns it only at its next read,
// which may come inside SDL's event code, with events read before the end
// still to be handled there.
bool hung_up(Display* d) {
  pollfd p{ConnectionNumber(d), POLLRDHUP, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Returning keeps the process: the display stays marked as failed. Xlib
// leaves the display unlocked here, and the request that met the loss (the
// present's XSync) unlocks it once more on return; locked again here, that
// unlock is the request's own.
void on_io_error_exit(Display* d, void*) { LockDisplay(d); }

// SDL watches the root window's properties for a colour profile this program
// never reads, at a round trip for each change, whose failure on a lost
// connection its event code takes for a name.
void ignore_root_properties(Display* d) {
  XWindowAttributes root;
  if (!XGetWindowAttributes(d, DefaultRootWindow(d), &root)) return;
  XSelectInput(d, DefaultRootWindow(d), root.your_event_mask & ~PropertyChangeMask);
}

}  // namespace

bool display_window_lost() { return window_lost.load(); }

bool display_connection_lost() {
  if (connection_lost.load()) return true;
  Display* d = watched_display.load();
  if (d && hung_up(d)) note_connection_lost(d);
  return connection_lost.load();
}

void win_on_early_display_loss(void (*end_now)()) { early_loss_hook.store(end_now); }

void watch_display_errors() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || strcmp(driver, "x11") != 0 || owner == getpid()) return;
  owner = getpid();
  // A forked child watching anew keeps Xlib's handlers, not its parent's.
  XErrorHandler error = XSetErrorHandler(on_error);
  XIOErrorHandler io = XSetIOErrorHandler(on_io_error);
  if (error != on_error) xlib_error_handler = error;
  if (io != on_io_error) xlib_io_error_handler = io;
}

void watch_window(SDL_Window* window) {
  X11Window x = x11_window(window);
  if (owner != getpid() || !x.display) return;
  watched.store(x.window);
  watched_display.store(x.display);
  XSetIOErrorExitHandler(x.display, on_io_error_exit, nullptr);
  ignore_root_properties(x.display);
  // One round trip: a window destroyed while it was made is noted now.
  XWindowAttributes a;
  XGetWindowAttributes(x.display, x.window, &a);
}
