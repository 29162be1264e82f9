/*
 * Asks SDL for the window's native handles, giving empty ones for null, failure or another
 * subsystem.
 */
#include "x11Window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

X11Window x11_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return {info.info.x11.display, info.info.x11.window};
}
