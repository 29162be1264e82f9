/*
 * Grabs the X server before asking whether the window still exists, so the answer holds until the
 * destructor ungrabs and flushes.
 */
#include "windowHold.h"

#include "x11Window.h"

WindowHold::WindowHold(SDL_Window* window) {
  X11Window x = x11_window(window);
  if (!x.display) return;
  XGrabServer(x.display);
  grabbedFor = window;
  XWindowAttributes a;
  gone = !XGetWindowAttributes(x.display, x.window, &a);
}

WindowHold::~WindowHold() {
  if (Display* d = x11_window(grabbedFor).display) {
    XUngrabServer(d);
    XFlush(d);
  }
}
