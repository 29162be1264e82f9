// A test's view of a virtual display's windows, as a user or a desktop tool
// has it: windows found by their titles, and destroyed from outside the
// program that made them.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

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

  // Closes the connection of the window's program, as a window manager's
  // "kill" (or `xdotool windowkill`) does.
  void killClient(Window w) {
    XKillClient(d, w);
    XSync(d, False);
  }

 private:
  Display* d;

  // Windows come and go while they are listed.
  static int ignore_error(Display*, XErrorEvent*) { return 0; }

  // WM_NAME's bytes whatever its encoding (SDL's box names itself in UTF-8,
  // which XFetchName does not read).
  std::string title(Window w) {
    XTextProperty p;
    if (!XGetWMName(d, w, &p)) return {};
    std::string name(reinterpret_cast<const char*>(p.value), p.format == 8 ? p.nitems : 0);
    XFree(p.value);
    return name;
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
