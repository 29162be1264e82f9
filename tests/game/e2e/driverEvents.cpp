// The driver's input, pushed into SDL's event queue for the program's window
// as SDL itself would post it. Apart from the engine's headers: SDL's math
// header and the engine's vector header declare the same names.
#include "driverEvents.h"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_video.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driverPointer.h"
#include "window.h"

namespace {

Uint32 window_id() { return SDL_GetWindowID(app_hwnd); }

// The modifiers the driver holds down, which SDL gives every key event.
Uint16 held_modifiers = 0;

Uint16 modifier_of(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_LSHIFT: return KMOD_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return KMOD_RSHIFT;
    case SDL_SCANCODE_LCTRL: return KMOD_LCTRL;
    case SDL_SCANCODE_RCTRL: return KMOD_RCTRL;
    case SDL_SCANCODE_LALT: return KMOD_LALT;
    case SDL_SCANCODE_RALT: return KMOD_RALT;
    default: return 0;
  }
}

void push_sdl_key(SDL_Scancode code, bool down, const char* text = nullptr) {
  held_modifiers = Uint16(down ? held_modifiers | modifier_of(code) : held_modifiers & ~modifier_of(code));
  SDL_Event e = {};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = window_id();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  e.key.keysym.mod = held_modifiers;
  SDL_PushEvent(&e);
  if (!text) return;
  SDL_Event t = {};
  t.type = SDL_TEXTINPUT;
  t.text.windowID = window_id();
  snprintf(t.text.text, sizeof t.text.text, "%s", text);
  SDL_PushEvent(&t);
}

void push_motion(int x, int y, int dx, int dy) {
  SDL_Event e = {};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window_id();
  e.motion.x = x, e.motion.y = y, e.motion.xrel = dx, e.motion.yrel = dy;
  SDL_PushEvent(&e);
}

void push_button(int x, int y, bool down) {
  SDL_Event e = {};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window_id();
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x, e.button.y = y;
  SDL_PushEvent(&e);
}

InputPoint input_point = InputPoint::Step;
struct WaitingInput {
  InputPoint point;
  std::function<void()> push;
};
std::vector<WaitingInput> waiting_input;

// Under X11 the pointer is the server's: the program sees it where the
// player's mouse took it, not where the driver says it is.
bool real_pointer() {
  static const bool real = strcmp(video_driver_name(), "x11") == 0 && real_pointer_open();
  return real;
}

void deliver(std::function<void()> push) {
  if (input_point == InputPoint::Step)
    push();
  else
    waiting_input.push_back({input_point, std::move(push)});
}

}  // namespace

void push_focus() {
  SDL_Event e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window_id();
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&e);
}

int key_code(const char* name) {
  SDL_Scancode code = SDL_GetScancodeFromName(name);
  return code == SDL_SCANCODE_UNKNOWN ? -1 : int(code);
}

namespace {

// The US layout's shifted characters, each above the character of its key.
const char shifted_chars[] = "~!@#$%^&*()_+{}|:\"<>?";
const char key_chars[] = "`1234567890-=[]\\;',./";
static_assert(sizeof shifted_chars == sizeof key_chars);

char key_char(char c) {
  if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
  const char* at = c ? strchr(shifted_chars, c) : nullptr;
  return at ? key_chars[at - shifted_chars] : c;
}

}  // namespace

int char_key_code(char c) {
  SDL_Scancode code = SDL_GetScancodeFromKey(SDL_Keycode(key_char(c)));
  return code == SDL_SCANCODE_UNKNOWN ? -1 : int(code);
}

bool char_needs_shift(char c) { return key_char(c) != c; }

bool input_point_named(const char* name, InputPoint* point) {
  struct Named {
    const char* name;
    InputPoint point;
  } points[] = {{"step", InputPoint::Step}, {"cleared", InputPoint::Cleared}, {"frame", InputPoint::Frame}};
  for (const Named& p : points)
    if (strcmp(name, p.name) == 0) return *point = p.point, true;
  return false;
}

void set_input_point(InputPoint point) { input_point = point; }

void input_point_reached(InputPoint point) {
  // Pushing may not add to the list: its pushes go straight to SDL.
  for (const WaitingInput& w : waiting_input)
    if (w.point == point) w.push();
  std::erase_if(waiting_input, [point](const WaitingInput& w) { return w.point == point; });
}

void push_key(int code, bool down) {
  deliver([code, down] { push_sdl_key(SDL_Scancode(code), down); });
}

void push_click(int x, int y) {
  deliver([x, y] {
    if (real_pointer()) {
      int left = 0, top = 0;
      SDL_GetWindowPosition(app_hwnd, &left, &top);
      return real_pointer_click(left + x, top + y);
    }
    // SDL's own pointer goes there too, for whatever asks SDL where it is.
    SDL_WarpMouseInWindow(app_hwnd, x, y);
    // A display server reports the warp's own move only later: move first.
    push_motion(x, y, 0, 0);
    push_button(x, y, true);
    push_button(x, y, false);
  });
}

bool push_screen_click(int screenX, int screenY) {
  if (!real_pointer()) return false;
  deliver([screenX, screenY] { real_pointer_click(screenX, screenY); });
  return true;
}

void push_text(int code, const char* text, bool shift) {
  std::string t = text;
  deliver([code, t, shift] {
    if (shift) push_sdl_key(SDL_SCANCODE_LSHIFT, true);
    push_sdl_key(SDL_Scancode(code), true, t.c_str());
    push_sdl_key(SDL_Scancode(code), false);
    if (shift) push_sdl_key(SDL_SCANCODE_LSHIFT, false);
  });
}

void push_relative_motion(int dx, int dy) {
  deliver([dx, dy] {
    if (real_pointer()) return real_pointer_move_by(dx, dy);
    int width = 0, height = 0;
    SDL_GetWindowSize(app_hwnd, &width, &height);
    SDL_WarpMouseInWindow(app_hwnd, width / 2, height / 2);
    push_motion(width / 2, height / 2, dx, dy);
  });
}

void push_absolute_motion(int dx, int dy) {
  if (!real_pointer()) return push_relative_motion(dx, dy);
  deliver([dx, dy] {
    int left = 0, top = 0, width = 0, height = 0;
    SDL_GetWindowPosition(app_hwnd, &left, &top);
    SDL_GetWindowSize(app_hwnd, &width, &height);
    real_pointer_move_to(left + width / 2 + dx, top + height / 2 + dy);
  });
}

const char* video_driver_name() {
  const char* name = SDL_GetCurrentVideoDriver();
  return name ? name : "none";
}
