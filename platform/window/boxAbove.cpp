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
#include "boxAbove.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>

#include "x11Window.h"

namespace {

// WM_NAME's bytes, whatever their encoding (SDL's box names itself in UTF-8).
bool titled(Display* d, Window w, const char* title) {
  XTextProperty p;
  if (!XGetWMName(d, w, &p)) return false;
  bool same = p.format == 8 && p.nitems == strlen(title) && memcmp(p.value, title, p.nitems) == 0;
  XFree(p.value);
  return same;
}

// Not yet transient for any window: another program's box is left alone.
bool free_box(Display* d, Window w, const char* caption) {
  Window owner = None;
  return titled(d, w, caption) && !XGetTransientForHint(d, w, &owner);
}

// The box among the window manager's clients; None before it is managed, or
// with no window manager (nothing stacks the windows then).
Window find_box(Display* d, const char* caption) {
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
    if (free_box(d, windows[i], caption)) found = windows[i];
  if (data) XFree(data);
  return found;
}

}  // namespace

bool put_box_above(SDL_Window* game, const char* caption) {
  X11Window g = x11_window(game);
  if (!g.display) return true;
  Window box = find_box(g.display, caption);
  if (box == None) return false;
  XSetTransientForHint(g.display, box, g.window);
  XRaiseWindow(g.display, box);
  XFlush(g.display);
  return true;
}
