#include "posted_input.h"

#include <SDL2/SDL.h>

#include "window.h"

void post_mouse_move(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x, e.motion.y = y;
  SDL_PushEvent(&e);
}

void post_mouse_button(bool left, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = left ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x, e.button.y = y;
  SDL_PushEvent(&e);
}

void pump_window_events() {
  WinMsg m;
  while (win_peek_message(&m))
    if (m.message != WM_QUIT) win_dispatch_message(m);
}
