#include "windowShow.h"

#include <SDL2/SDL.h>

#include "x11Window.h"

void show_window(SDL_Window* window) {
  X11Window x = x11_window(window);
  if (!x.display) {
    SDL_ShowWindow(window);
    return;
  }
  XMapRaised(x.display, x.window);
  // Without a window manager the window is mapped at once and nobody else
  // gives it the keyboard (SDL's show does the same); with one, it does.
  SDL_SetWindowInputFocus(window);
}
