/*
 * Moves and clicks the X server's own pointer through XTest, and reads screen pixels and window
 * rectangles back through Xlib. Everything shares one display connection, opened by the first
 * successful real_pointer_open and then kept. The click and move functions use it unchecked, so
 * real_pointer_open must have returned true before them; the two reading functions open it
 * themselves.
 */
#include "driverPointer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace {
Display* display = nullptr;

// The server has taken every fake event before the next step pumps the window.
void sync() { XSync(display, False); }

// The window of that title at any depth below `w` (0 when none).
Window titled(Window w, const char* title) {
  char* name = nullptr;
  bool found = XFetchName(display, w, &name) && strcmp(name, title) == 0;
  if (name) XFree(name);
  if (found) return w;
  Window root, parent, *children = nullptr, match = 0;
  unsigned count = 0;
  if (!XQueryTree(display, w, &root, &parent, &children, &count)) return 0;
  // Depth first: the first match ends the search, and its siblings are not visited.
  for (unsigned i = 0; i < count && !match; i++) match = titled(children[i], title);
  if (children) XFree(children);
  return match;
}

// The window's ancestor that is a child of the root: the manager's frame.
Window top_level(Window w) {
  for (;;) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return w;
    if (children) XFree(children);
    // Without a manager's frame the window is itself a child of the root and comes back unchanged.
    if (parent == root) return w;
    w = parent;
  }
}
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
  // The mask drops the bits above the low 24, so a pixel of 0xFF000000 counts as black.
  for (int y = 0; y < bottom - top; y++)
    for (int x = 0; x < right - left; x++) lit += (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
  XDestroyImage(image);
  return lit;
}

bool real_window_frame(const char* title, int frame[4], int client[4]) {
  if (!real_pointer_open()) return false;
  Window w = titled(DefaultRootWindow(display), title);
  if (!w) return false;
  Window root, child;
  int x = 0, y = 0;  // of a child of the root: on the screen
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, top_level(w), &root, &x, &y, &width, &height, &border, &depth)) return false;
  // The position is the border's outer corner but the width leaves the border out: x 10, width 800
  // and border 2 end at 814.
  frame[0] = x, frame[1] = y, frame[2] = x + int(width + 2 * border), frame[3] = y + int(height + 2 * border);
  if (!XGetGeometry(display, w, &root, &x, &y, &width, &height, &border, &depth)) return false;
  // XGetGeometry gave a position relative to the parent, which may be the manager's frame, so the
  // window's own origin is translated to the root's coordinates.
  XTranslateCoordinates(display, w, root, 0, 0, &x, &y, &child);
  client[0] = x, client[1] = y, client[2] = x + int(width), client[3] = y + int(height);
  return true;
}
