// The error box is a window of another process (errorBox.cpp), stacked by the
// window manager as any other: a click on the game's window raised it over
// the box, whose OK could then not be reached. A window transient for the
// game's stays above it. SDL makes its box transient only for a window of the
// box's own process, and taking the game's window into that process
// (SDL_CreateWindowFrom) selects the window's button presses there, which X
// grants one client only. So the program marks the box itself, once the window
// manager lists it: window managers follow a change of the hint on a window
// they manage, though they restack it only when asked (a click on the game
// just before would have left the game over the box).
//
// The box is told from other windows by the process that made it, which the
// X server knows of each local client (the X-Resource extension): a title
// any program can take, and another program's window titled as the box was
// marked instead of it.
#include "boxAbove.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <cstdio>
#include <cstring>

#include "x11Window.h"

namespace {

// X-Resource 1.2 answers a client's process id.
bool knows_processes(Display* d) {
  int events = 0, errors = 0, major = 0, minor = 0;
  return XResQueryExtension(d, &events, &errors) && XResQueryVersion(d, &major, &minor) &&
         (major > 1 || (major == 1 && minor >= 2));
}

// The process of the client that made the window; -1 when the server cannot
// tell (a client on another machine).
pid_t window_process(Display* d, Window w) {
  XResClientIdSpec spec = {w, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryClientIds(d, 1, &spec, &count, &ids) != Success) return -1;
  pid_t pid = -1;
  for (long i = 0; i < count && pid < 0; i++) pid = XResGetClientPid(&ids[i]);
  XResClientIdsDestroy(count, ids);
  return pid;
}

// 0 once the process is gone.
pid_t parent_process(pid_t pid) {
  char path[32], stat[512] = {};
  snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  size_t n = fread(stat, 1, sizeof stat - 1, f);
  fclose(f);
  stat[n] = 0;
  const char* name_end = strrchr(stat, ')');  // the name may hold anything
  int parent = 0;
  return name_end && sscanf(name_end + 1, " %*c %d", &parent) == 1 ? pid_t(parent) : 0;
}

// SDL shows the box from a fork of the box process.
bool of_box_process(pid_t pid, pid_t box) {
  for (; pid > 1; pid = parent_process(pid))
    if (pid == box) return true;
  return false;
}

// The box among the window manager's clients; None before it is managed, or
// with no window manager (nothing stacks the windows then).
Window find_box(Display* d, pid_t box) {
  Atom clients = XInternAtom(d, "_NET_CLIENT_LIST", True);
  if (clients == None) return None;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, DefaultRootWindow(d), clients, 0, 1 << 16, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) != Success)
    return None;
  Window found = None;
  const Window* windows = reinterpret_cast<const Window*>(data);  // format 32 comes as longs
  for (unsigned long i = 0; format == 32 && i < count && found == None; i++)
    if (of_box_process(window_process(d, windows[i]), box)) found = windows[i];
  if (data) XFree(data);
  return found;
}

}  // namespace

bool put_box_above(SDL_Window* game, pid_t boxProcess) {
  X11Window g = x11_window(game);
  if (!g.display || !knows_processes(g.display)) return true;
  Window box = boxProcess > 0 ? find_box(g.display, boxProcess) : None;
  if (box == None) return false;
  XSetTransientForHint(g.display, box, g.window);
  XRaiseWindow(g.display, box);
  XFlush(g.display);
  return true;
}
