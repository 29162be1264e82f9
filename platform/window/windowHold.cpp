#include "windowHold.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace {
Display* x11_display(SDL_Window* window, Window* xWindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  *xWindow = info.info.x11.window;
  return info.info.x11.display;
}
}  // namespace

WindowHold::WindowHold(SDL_Window* window) {
  Window w;
  Display* d = x11_display(window, &w);
  if (!d) return;
  XGrabServer(d);
  grabbedFor = window;
  XWindowAttributes a;
  gone = !XGetWindowAttributes(d, w, &a);
}

WindowHold::~WindowHold() {
  Window w;
  if (Display* d = x11_display(grabbedFor, &w)) {
    XUngrabServer(d);
    XFlush(d);
  }
}
