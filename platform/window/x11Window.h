// The X11 side of an SDL window. Inside the window layer.
#pragma once

#include <X11/Xlib.h>

struct SDL_Window;

struct X11Window {
  Display* display = nullptr;  // null: no window, or not an X11 one
  Window window = 0;
};

X11Window x11_window(SDL_Window* window);
