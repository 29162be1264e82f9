// A test's view of a virtual display's windows, as a user or a desktop tool
// has it: windows found by their titles, and destroyed from outside the
// program that made them.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

inline void kill_client(Display* d, Window w) {
  Atom probe = XInternAtom(d, "_QY_PROBE", False);
  const unsigned char one = '1';
  XChangeProperty(d, DefaultRootWindow(d), probe, XA_STRING, 8, PropModeReplace, &one, 1);
  XKillClient(d, w);
  XSync(d, False);
}

class DesktopWindows {
 public:
  explicit DesktopWindows(const std::string& display) : d(XOpenDisplay(display.c_str())) {
    XSetErrorHandler(ignore_error);
  }
  ~DesktopWindows() {
    if (d) XCloseDisplay(d);
  }
  DesktopWindows(const DesktopWindows&) = delete;
  DesktopWindows& operator=(const DesktopWindows&) = delete;

  bool connected() const { return d != nullptr; }

  // Every window whose title ends with `suffix`, at any depth (the window
  // manager puts each client into a frame of its own).
  std::vector<Window> titled(const std::string& suffix) {
    std::vector<Window> found;
    if (d) collect(DefaultRootWindow(d), suffix, found);
    return found;
  }

  // As `xdotool windowclose` does.
  void destroy(Window w) {
    XDestroyWindow(d, w);
    XSync(d, False);
  }

  // Minimises it, as a click on its title bar's button does: it loses the focus.
  void iconify(Window w) {
    XIconifyWindow(d, w, DefaultScreen(d));
    XSync(d, False);
  }

  // Closes it as its title bar's close button does: the window manager asks
  // its program to.
  void close(Window w) { askWindowManager(w, "_NET_CLOSE_WINDOW", CurrentTime, 2); }  // 2: asked for by the user

  // Activates it as a click on it does: the window manager raises it and gives
  // it the focus.
  void activate(Window w) { askWindowManager(w, "_NET_ACTIVE_WINDOW", 2, CurrentTime); }  // 2: asked for by the user

  // The window the window manager gave the focus; None when it names none.
  Window active() { return windowProperty(DefaultRootWindow(d), "_NET_ACTIVE_WINDOW"); }

  // The window it is transient for; None when it is for none.
  Window transientFor(Window w) {
    Window owner = None;
    return XGetTransientForHint(d, w, &owner) ? owner : None;
  }

  // Whether it is mapped and all its ancestors are: not minimised, not hidden.
  bool shown(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
  }

  // Whether the window shows at its middle: of the shown top-level windows
  // (the window manager's frames) under that point, the highest is its own.
  bool onTop(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    Window root = DefaultRootWindow(d), child;
    int x = 0, y = 0;
    XTranslateCoordinates(d, w, root, a.width / 2, a.height / 2, &x, &y, &child);
    return topLevelAt(x, y) == topLevel(w);
  }

  // Whether a program holds the pointer (a grab, a confinement to its
  // window), so that nobody else can take it.
  bool pointerHeld() {
    int r = XGrabPointer(d, DefaultRootWindow(d), False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (r == GrabSuccess) XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return r == AlreadyGrabbed;
  }

  // Closes the connection of the window's program, as a window manager's
  // "kill" (or `xkill`) does, with a change of the root window's properties
  // just before, as a desktop makes them: its notice is still queued to the
  // program when its connection ends.
  void killClient(Window w) { kill_client(d, w); }

 private:
  Display* d;

  // Windows come and go while they are listed.
  static int ignore_error(Display*, XErrorEvent*) { return 0; }

  // A request to the window manager about one of its windows, as a pager or a
  // window's title bar sends it.
  void askWindowManager(Window w, const char* message, long first, long second) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, message, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = first;
    e.xclient.data.l[1] = second;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
  }

  Window windowProperty(Window w, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = None;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        format == 32 && count == 1)
      found = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return found;
  }

  // WM_NAME's bytes whatever its encoding (SDL's box names itself in UTF-8,
  // which XFetchName does not read).
  std::string title(Window w) {
    XTextProperty p;
    if (!XGetWMName(d, w, &p)) return {};
    std::string name(reinterpret_cast<const char*>(p.value), p.format == 8 ? p.nitems : 0);
    XFree(p.value);
    return name;
  }

  // The child of the root that holds `w`.
  Window topLevel(Window w) {
    for (;;) {
      Window root, parent, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(d, w, &root, &parent, &children, &count)) return None;
      if (children) XFree(children);
      if (parent == root) return w;
      w = parent;
    }
  }

  // The highest shown child of the root over the point (the root lists its
  // children bottom to top).
  Window topLevelAt(int x, int y) {
    Window root, parent, *children = nullptr, found = None;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return None;
    for (unsigned i = count; i-- > 0 && found == None;) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && x >= a.x && y >= a.y &&
          x < a.x + a.width && y < a.y + a.height)
        found = children[i];
    }
    if (children) XFree(children);
    return found;
  }

  void collect(Window w, const std::string& suffix, std::vector<Window>& found) {
    std::string name = title(w);
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(w);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; i++) collect(children[i], suffix, found);
    if (children) XFree(children);
  }
};
