#include "driverPointer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {
Display* display = nullptr;

// The server has taken every fake event before the next step pumps the window.
void sync() { XSync(display, False); }
}  // namespace

bool real_pointer_open() {
  if (!display) display = XOpenDisplay(nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  return display && XTestQueryExtension(display, &event, &error, &major, &minor);
}

void real_pointer_click(int screenX, int screenY) {
  XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  sync();
}

void real_pointer_move_to(int screenX, int screenY) {
  XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
  sync();
}

void real_pointer_move_by(int dx, int dy) {
  XTestFakeRelativeMotionEvent(display, dx, dy, CurrentTime);
  sync();
}

long real_screen_lit(int left, int top, int right, int bottom) {
  if (!real_pointer_open()) return -1;
  XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, unsigned(right - left),
                            unsigned(bottom - top), AllPlanes, ZPixmap);
  if (!image) return -1;
  long lit = 0;
  for (int y = 0; y < bottom - top; y++)
    for (int x = 0; x < right - left; x++) lit += (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
  XDestroyImage(image);
  return lit;
}
