// The world shot's input, as the window delivers it: F5 with the developer
// keys on, and the mouse moved into the window. SDL's full header stays in
// this file: its math does not mix with the engine's vectors.
#include <SDL2/SDL.h>

#include "appSettings.h"

namespace {
// The offscreen window never gets the focus by itself; keys and the mouse count only with it.
void give_focus(SDL_Window* window) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  e.window.windowID = SDL_GetWindowID(window);
  SDL_PushEvent(&e);
}
}  // namespace

void press_f5(SDL_Window* window, bool down) {
  use_dev_tools = true;
  give_focus(window);
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = SDL_SCANCODE_F5;
  e.key.keysym.sym = SDLK_F5;
  SDL_PushEvent(&e);
}

// A warp, not a posted event: the offscreen driver then moves SDL's own mouse
// into the window, which is what makes the window layer see the mouse over it.
void point_mouse_at(SDL_Window* window, int x, int y) {
  give_focus(window);
  SDL_WarpMouseInWindow(window, x, y);
}
