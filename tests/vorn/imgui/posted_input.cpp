/*
 * Builds SDL events by hand and pushes them onto SDL's queue, where they wait in posting order
 * until pump_window_events passes them through the window layer. Post first, then pump. Fields not
 * set here stay zero, so a key is identified by its scancode alone.
 */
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

void post_mouse_wheel(int steps, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = steps;
  // Both wheel fields get the same amount, so readers of either agree: 3 steps give 3 and 3.0.
  e.wheel.preciseY = float(steps);
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  e.wheel.mouseX = x, e.wheel.mouseY = y;
  SDL_PushEvent(&e);
}

namespace {
void post_key(SDL_Scancode code, bool down, char text) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  SDL_PushEvent(&e);
  if (!text) return;
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  // The zeroed struct already terminates this one-character string.
  t.text.text[0] = text;
  SDL_PushEvent(&t);
}

// The key of a US layout that types c, shifted or not.
SDL_Scancode key_of(char c) {
  // Shifted characters are no key's own code, so the default lookup would miss them.
  switch (c) {
    case '_': return SDL_SCANCODE_MINUS;
    case '(': return SDL_SCANCODE_9;
    case ')': return SDL_SCANCODE_0;
    default: return SDL_GetScancodeFromKey(SDL_Keycode(c));
  }
}
}  // namespace

void post_typed(char c) {
  // '(' queues 9 down, the text "(", then 9 up, with no Shift event.
  post_key(key_of(c), true, c);
  post_key(key_of(c), false, 0);
}

void post_key_tap(const char* name) {
  post_key(SDL_GetScancodeFromName(name), true, 0);
  post_key(SDL_GetScancodeFromName(name), false, 0);
}

void post_key_change(const char* name, bool down) { post_key(SDL_GetScancodeFromName(name), down, 0); }

void post_focus(bool gained) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
}

void pump_window_events() {
  WinMsg m;
  // WM_QUIT is skipped without ending the loop, so later messages are still dispatched.
  while (win_peek_message(&m))
    if (m.message != WM_QUIT) win_dispatch_message(m);
}
