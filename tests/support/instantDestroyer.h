// A desktop tool that destroys windows (or kills their program's connection)
// the instant the X server announces them.
#pragma once

// After gtest, where both are used: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "desktopWindows.h"

// Destroys windows of a display the instant the server announces them, as a
// desktop tool can: from a process of its own, which watches the root's
// children from before the program starts (the test's own loop looks only
// every 50 ms).
class InstantDestroyer {
 public:
  enum Moment {
    MADE,  // every window made at the top level
    TAKEN  // the first window the window manager takes into a frame
  };

  enum Deed {
    DESTROY,     // the window, as `xdotool windowclose` does
    KILL_CLIENT  // its program's connection, as `xkill` does
  };

  InstantDestroyer(const std::string& display, Moment moment, Deed deed = DESTROY) {
    int tells[2], stops[2];
    if (pipe2(tells, O_CLOEXEC) != 0 || pipe2(stops, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(tells[0]);
      close(stops[1]);
      _exit(destroy(display, moment, deed, tells[1], stops[0]));
    }
    close(tells[1]);
    close(stops[0]);
    told = tells[0];
    stopAsked = stops[1];
    char c = 0;
    ready = read(told, &c, 1) == 1 && c == 'r';
  }
  ~InstantDestroyer() { stop(); }
  InstantDestroyer(const InstantDestroyer&) = delete;
  InstantDestroyer& operator=(const InstantDestroyer&) = delete;

  bool ready = false;

  // The number of windows it destroyed (or whose programs it killed). It
  // ends between two deeds, once it has told of the last: a loaded machine
  // may keep it in a deed's round trip long after the server has done it.
  int stop() {
    if (stopAsked >= 0) close(stopAsked);
    stopAsked = -1;
    if (pid > 0) waitpid(pid, nullptr, 0);
    pid = -1;
    char c;
    while (told >= 0 && read(told, &c, 1) == 1) destroyed++;
    if (told >= 0) close(told);
    told = -1;
    return destroyed;
  }

 private:
  pid_t pid = -1;
  int told = -1;       // a byte for each window destroyed
  int stopAsked = -1;  // closed to ask it to end
  int destroyed = 0;

  static int ignore_error(Display*, XErrorEvent*) { return 0; }

  // Whether `stop` has asked it to end, looked at between deeds; with no
  // event read yet it waits for one or for the ask.
  static bool stop_asked(Display* d, int stop) {
    bool queued = XPending(d) > 0;
    pollfd p[2] = {{stop, POLLIN, 0}, {ConnectionNumber(d), POLLIN, 0}};
    while (poll(p, queued ? 1 : 2, queued ? 0 : -1) < 0 && errno == EINTR) continue;
    return p[0].revents != 0;
  }

  static int destroy(const std::string& name, Moment moment, Deed deed, int tell, int stop) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return 1;
    XSetErrorHandler(ignore_error);
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
    if (write(tell, "r", 1) != 1) return 1;
    while (!stop_asked(d, stop)) {
      if (XPending(d) == 0) continue;
      XEvent e;
      XNextEvent(d, &e);
      Window w = None;
      if (moment == MADE && e.type == CreateNotify && e.xcreatewindow.parent == root) w = e.xcreatewindow.window;
      if (moment == TAKEN && e.type == ReparentNotify && e.xreparent.parent != root) w = e.xreparent.window;
      if (w == None) continue;
      if (deed == KILL_CLIENT) {
        kill_client(d, w);
        return write(tell, "d", 1) == 1 ? 0 : 1;  // nothing of the program is left to take
      }
      XDestroyWindow(d, w);
      XSync(d, False);
      if (write(tell, "d", 1) != 1 || moment == TAKEN) return 0;
    }
    return 0;
  }
};
