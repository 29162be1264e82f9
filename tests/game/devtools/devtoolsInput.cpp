/*
 * Builds SDL events by hand and pushes them on SDL's queue, where they wait until the window's
 * events are next handled; nothing here runs a frame.
 */
#include "devtoolsInput.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "winLayer.h"

namespace {
SDL_Scancode scancode(DevKey key) {
  switch (key) {
    case DevKey::Escape: return SDL_SCANCODE_ESCAPE;
    case DevKey::Enter: return SDL_SCANCODE_RETURN;
    case DevKey::Up: return SDL_SCANCODE_UP;
    case DevKey::Down: return SDL_SCANCODE_DOWN;
    case DevKey::Ctrl: return SDL_SCANCODE_LCTRL;
    case DevKey::Shift: return SDL_SCANCODE_LSHIFT;
    case DevKey::Alt: return SDL_SCANCODE_LALT;
  }
  return SDL_SCANCODE_UNKNOWN;
}
}  // namespace

void post_key(DevKey key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode(key);
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode(key));
  SDL_PushEvent(&e);
}

// The window layer takes text only right behind a key press, as SDL sends it:
// each character rides on a press of A.
void post_text(const char* text) {
  for (const char* p = text; *p; p++) {
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_PushEvent(&down);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    // The event is zeroed, so this one byte is already a terminated string. Text goes byte by
    // byte, which suits ASCII only.
    t.text.text[0] = *p;
    SDL_PushEvent(&t);
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    SDL_PushEvent(&up);
  }
}

void post_wheel(int notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  // Both the whole and the precise count are set, so a reader of either sees the same turn.
  e.wheel.y = notches;
  e.wheel.preciseY = float(notches);
  SDL_PushEvent(&e);
}

void post_vk(int vk, bool down) {
  // Searches the layer's own mapping backwards: the first scan code that gives vk is posted and
  // ends the search. If none does, no event is posted and the test is marked failed but runs on.
  for (int code = 0; code < SDL_NUM_SCANCODES; code++) {
    int mapped = 0, scan = 0;
    if (!sdl_scancode_to_vk(code, &mapped, &scan) || mapped != vk) continue;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_Scancode(code);
    e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(code));
    SDL_PushEvent(&e);
    return;
  }
  ADD_FAILURE() << "no scan code gives the virtual key " << vk;
}
