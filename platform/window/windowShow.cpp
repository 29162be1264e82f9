#include "windowShow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

void show_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    SDL_ShowWindow(window);
    return;
  }
  XMapRaised(info.info.x11.display, info.info.x11.window);
  // Without a window manager the window is mapped at once and nobody else
  // gives it the keyboard (SDL's show does the same); with one, it does.
  SDL_SetWindowInputFocus(window);
}
