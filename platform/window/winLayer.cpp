// SDL2 behind the Win32-shaped window layer.
//
// Translated messages wait in a small FIFO. The keyboard and button state is
// updated when a message leaves the FIFO, not when its SDL event arrives, so
// that during a message's handling the state reads as Win32's does: the key of
// a key-down message is already down, later keys are not yet.
#include "winLayer.h"
#include "shownPicture.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "displayErrors.h"
#include "endRequest.h"
#include "windowShow.h"

namespace {
struct QueuedMsg {
  WinMsg msg;
  int ch;  // text of a key-down message
};

const int QUEUE_SIZE = 256;

struct LayerState {
  WinProc proc = nullptr;
  HWND window = nullptr;
  bool rawMouse = false;
  uint8_t keys[256] = {};
  int keyChars[256] = {};  // character of each key's latest press
  QueuedMsg queue[QUEUE_SIZE];
  int head = 0;
  int count = 0;
  SDL_Cursor* cursors[7] = {};
  // Whether the pointer's last event put it inside the window. SDL's own mouse
  // focus follows the video driver's pointer only, so events that reach the
  // window without one (a driver without a pointer, posted input) count too.
  bool pointerInside = false;
  int pictureWd = 0, pictureHt = 0;  // of `win_set_picture_size`
} layer;

void push(HWND w, unsigned message, uint64_t wParam, int64_t lParam, int ch = 0) {
  if (layer.count == QUEUE_SIZE) return;  // a flood loses its newest messages, as a full Win32 queue does
  layer.queue[(layer.head + layer.count) % QUEUE_SIZE] = {{w, message, wParam, lParam}, ch};
  layer.count++;
}

void set_key(int vk, bool down) {
  layer.keys[vk & 255] = uint8_t((layer.keys[vk & 255] & 1) | (down ? 0x80 : 0));
}

void toggle(int vk) { layer.keys[vk] ^= 1; }

// Generic and side-specific codes of the modifiers, as GetKeyboardState keeps them.
void set_modifier(int vk, int scan, bool down) {
  bool right = scan & 0x100 || scan == 0x36;
  if (vk == VK_SHIFT) set_key(right ? VK_RSHIFT : VK_LSHIFT, down);
  if (vk == VK_CONTROL) set_key(right ? VK_RCONTROL : VK_LCONTROL, down);
  if (vk == VK_MENU) set_key(right ? VK_RMENU : VK_LMENU, down);
  if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
    int l = vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
    set_key(vk, (layer.keys[l] | layer.keys[l + 1]) & 0x80);
  }
}

void apply_key_message(const QueuedMsg& q) {
  unsigned m = q.msg.message;
  int vk = int(q.msg.wParam & 255);
  int scan = int((q.msg.lParam >> 16) & 0x1FF);
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
    bool repeat = q.msg.lParam & (1 << 30);
    if (!repeat && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) toggle(vk);
    set_key(vk, true);
    set_modifier(vk, scan, true);
    layer.keyChars[vk] = q.ch;
  } else if (m == WM_KEYUP || m == WM_SYSKEYUP) {
    set_key(vk, false);
    set_modifier(vk, scan, false);
  }
}

void apply_button_message(unsigned m) {
  switch (m) {
    case WM_LBUTTONDOWN: return set_key(VK_LBUTTON, true);
    case WM_LBUTTONUP: return set_key(VK_LBUTTON, false);
    case WM_RBUTTONDOWN: return set_key(VK_RBUTTON, true);
    case WM_RBUTTONUP: return set_key(VK_RBUTTON, false);
    case WM_MBUTTONDOWN: return set_key(VK_MBUTTON, true);
    case WM_MBUTTONUP: return set_key(VK_MBUTTON, false);
  }
}

// The first character of UTF-8 text when it has a one-byte code (0 otherwise).
int text_char(const char* t) {
  unsigned char c = static_cast<unsigned char>(t[0]);
  if (c < 0x80) return c;
  unsigned char d = static_cast<unsigned char>(t[1]);
  if ((c & 0xE0) == 0xC0 && (d & 0xC0) == 0x80) {
    int cp = ((c & 0x1F) << 6) | (d & 0x3F);
    return cp < 256 ? cp : 0;
  }
  return 0;
}

// SDL sends the text of a key press right behind its key event.
int take_following_text() {
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 || next.type != SDL_TEXTINPUT)
    return 0;
  SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
  return text_char(next.text.text);
}

void translate_key(const SDL_KeyboardEvent& k) {
  int vk, scan;
  if (!sdl_scancode_to_vk(k.keysym.scancode, &vk, &scan)) return;
  bool down = k.type == SDL_KEYDOWN;
  bool sys = (k.keysym.mod & KMOD_ALT) || vk == VK_MENU || vk == VK_F10;
  bool wasDown = k.repeat || (down ? layer.keys[vk] & 0x80 : true);
  int64_t l = 1 | (int64_t(scan) << 16) | ((k.keysym.mod & KMOD_ALT) ? 1 << 29 : 0) | (wasDown ? 1 << 30 : 0);
  if (!down) l |= int64_t(1) << 31;
  unsigned m = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  push(layer.window, m, uint64_t(vk), l, down ? take_following_text() : 0);
}

uint64_t button_flags() {
  uint64_t f = 0;
  if (layer.keys[VK_LBUTTON] & 0x80) f |= 1;
  if (layer.keys[VK_RBUTTON] & 0x80) f |= 2;
  if (layer.keys[VK_SHIFT] & 0x80) f |= 4;
  if (layer.keys[VK_CONTROL] & 0x80) f |= 8;
  if (layer.keys[VK_MBUTTON] & 0x80) f |= 16;
  return f;
}

void note_pointer(Uint32 windowId, int x, int y) {
  int w = 0, h = 0;
  if (layer.window) SDL_GetWindowSize(layer.window, &w, &h);
  bool ours = layer.window && (windowId == 0 || windowId == SDL_GetWindowID(layer.window));
  layer.pointerInside = ours && x >= 0 && y >= 0 && x < w && y < h;
}

ShownPicture shown_picture() {
  int w = 0, h = 0;
  if (layer.window) SDL_GetWindowSize(layer.window, &w, &h);
  return fit_picture(w, h, layer.pictureWd, layer.pictureHt);
}

// Every absolute pointer position leaves the layer in picture pixels.
int64_t picture_lparam(int x, int y) {
  window_to_picture(shown_picture(), &x, &y);
  return make_lparam(x, y);
}

void translate_motion(const SDL_MouseMotionEvent& m) {
  note_pointer(m.windowID, m.x, m.y);
  if (layer.rawMouse) push(layer.window, WM_INPUT, uint64_t(uint32_t(m.xrel)), m.yrel);
  push(layer.window, WM_SETCURSOR, 0, make_lparam(HTCLIENT, WM_MOUSEMOVE));
  push(layer.window, WM_MOUSEMOVE, button_flags(), picture_lparam(m.x, m.y));
}

void translate_button(const SDL_MouseButtonEvent& b) {
  note_pointer(b.windowID, b.x, b.y);
  bool down = b.type == SDL_MOUSEBUTTONDOWN;
  unsigned m;
  switch (b.button) {
    case SDL_BUTTON_LEFT: m = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: m = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: m = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    default: return;
  }
  push(layer.window, m, button_flags(), picture_lparam(b.x, b.y));
}

void translate_wheel(const SDL_MouseWheelEvent& w) {
  float y = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -w.preciseY : w.preciseY;
  int delta = int(y * float(WHEEL_DELTA) + (y < 0 ? -0.5f : 0.5f));
  push(layer.window, WM_MOUSEWHEEL, (uint64_t(uint16_t(delta)) << 16) | button_flags(),
       picture_lparam(w.mouseX, w.mouseY));
}

int64_t client_size_lparam() {
  int w = 0, h = 0;
  if (layer.window) SDL_GetWindowSize(layer.window, &w, &h);
  return make_lparam(w, h);
}

void translate_window(const SDL_WindowEvent& e) {
  bool maximized = layer.window && (SDL_GetWindowFlags(layer.window) & SDL_WINDOW_MAXIMIZED);
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: return push(layer.window, WM_CLOSE, 0, 0);
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      return push(layer.window, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, client_size_lparam());
    case SDL_WINDOWEVENT_MINIMIZED: return push(layer.window, WM_SIZE, SIZE_MINIMIZED, 0);
    case SDL_WINDOWEVENT_FOCUS_GAINED: return push(layer.window, WM_ACTIVATE, WA_ACTIVE, 0);
    case SDL_WINDOWEVENT_FOCUS_LOST: return push(layer.window, WM_ACTIVATE, WA_INACTIVE, 0);
    case SDL_WINDOWEVENT_EXPOSED: return push(layer.window, WM_PAINT, 0, 0);
    case SDL_WINDOWEVENT_ENTER: layer.pointerInside = true; return;
    case SDL_WINDOWEVENT_LEAVE: layer.pointerInside = false; return;
  }
}

void translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: return push(layer.window, WM_CLOSE, 0, 0);
    case SDL_WINDOWEVENT: return translate_window(e.window);
    case SDL_KEYDOWN:
    case SDL_KEYUP: return translate_key(e.key);
    case SDL_MOUSEMOTION: return translate_motion(e.motion);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return translate_button(e.button);
    case SDL_MOUSEWHEEL: return translate_wheel(e.wheel);
  }
}

// A window manager keeps a framed window inside the desktop, as Windows keeps a
// window from growing past the screen: one larger than the work area is
// maximised, which fits it, frame and all, into the work area (left as it was,
// it ran off the screen). Without a desktop (the offscreen driver) nothing is fitted.
bool larger_than_desktop(int width, int height) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (strcmp(driver, "x11") != 0 && strcmp(driver, "wayland") != 0)) return false;
  WinRect area = win_get_work_area();
  return width > area.right - area.left || height > area.bottom - area.top;
}

void read_lock_toggles() {
  SDL_Keymod mod = SDL_GetModState();
  layer.keys[VK_CAPITAL] = (mod & KMOD_CAPS) ? 1 : 0;
  layer.keys[VK_NUMLOCK] = (mod & KMOD_NUM) ? 1 : 0;
  layer.keys[VK_SCROLL] = (mod & KMOD_SCROLL) ? 1 : 0;
}

SDL_SystemCursor system_cursor(WinCursor c) {
  switch (c) {
    case CURSOR_IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
    case CURSOR_SIZEALL: return SDL_SYSTEM_CURSOR_SIZEALL;
    case CURSOR_SIZENS: return SDL_SYSTEM_CURSOR_SIZENS;
    case CURSOR_SIZEWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CURSOR_SIZENESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case CURSOR_SIZENWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}
}  // namespace

bool win_register_class(const char* className, WinProc proc) {
  SDL_SetHint(SDL_HINT_APP_NAME, className);
  // Relative motion measured from warps to the window's middle: a pointer that
  // reports absolute positions (a tablet, a remote desktop or a virtual
  // machine's) gives no raw relative motion at all.
  SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_MODE_WARP, "1");
  // SDL follows the close of its last window with a quit of its own: one close
  // of the window would reach the program twice.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The termination signals are ours: they must also reach an error box up on any thread.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  watch_display_errors();
  catch_end_signals();
  layer.proc = proc;
  read_lock_toggles();
  SDL_StartTextInput();
  return true;
}

const char* win_last_error() { return SDL_GetError(); }

void win_register_raw_mouse() { layer.rawMouse = true; }

HWND win_create_window(const char* title, int x, int y, int width, int height, bool popup, bool maximized) {
  // No GL on the window: the render layer draws elsewhere and puts finished
  // frames into it as images.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (popup) {
    SDL_Rect r{0, 0, 0, 0};
    SDL_GetDisplayBounds(0, &r);
    flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
    if (width <= 0 || height <= 0) x = r.x, y = r.y, width = r.w, height = r.h;
  } else {
    flags |= SDL_WINDOW_RESIZABLE;
    if (larger_than_desktop(width, height)) maximized = true, width = height = 0;
    if (maximized) flags |= SDL_WINDOW_MAXIMIZED;
  }
  if ((width <= 0 || height <= 0) && maximized) {
    // Created at the work area's size, as a maximised window is: a display
    // without a window manager (the offscreen driver) never maximises it, and
    // a default size larger than its desktop would leave part of every frame
    // off the screen.
    WinRect area = win_get_work_area();
    if (area.right > area.left && area.bottom > area.top)
      x = area.left, y = area.top, width = area.right - area.left, height = area.bottom - area.top;
  }
  if (width <= 0 || height <= 0) {
    x = y = int(SDL_WINDOWPOS_CENTERED);
    width = 1280, height = 720;
  }
  HWND w = SDL_CreateWindow(title, x, y, width, height, flags);
  if (!w) return nullptr;
  layer.window = w;
  watch_window(w);
  if (!display_window_lost()) show_window(w);
  if (layer.proc) layer.proc(w, WM_CREATE, 0, 0);
  return w;
}

void win_set_window_rect(HWND w, const WinRect& r, bool popup, bool topmost) {
  if (!w || display_connection_lost()) return;
  SDL_SetWindowBordered(w, popup ? SDL_FALSE : SDL_TRUE);
  SDL_SetWindowResizable(w, popup ? SDL_FALSE : SDL_TRUE);
  SDL_SetWindowAlwaysOnTop(w, topmost ? SDL_TRUE : SDL_FALSE);
  bool fitted = !popup && larger_than_desktop(r.right - r.left, r.bottom - r.top);
  WinRect placed = fitted ? win_get_work_area() : r;
  SDL_SetWindowSize(w, placed.right - placed.left, placed.bottom - placed.top);
  SDL_SetWindowPosition(w, placed.left, placed.top);
  if (fitted) SDL_MaximizeWindow(w);
}

WinRect win_get_window_rect(HWND w) {
  int x = 0, y = 0, wd = 0, ht = 0;
  if (w) SDL_GetWindowPosition(w, &x, &y), SDL_GetWindowSize(w, &wd, &ht);
  return {x, y, x + wd, y + ht};
}

WinRect win_get_client_rect(HWND w) {
  int wd = 0, ht = 0;
  if (w) SDL_GetWindowSize(w, &wd, &ht);
  return {0, 0, wd, ht};
}

WinRect win_get_work_area() {
  if (display_connection_lost()) return {};
  SDL_Rect r{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) SDL_GetDisplayBounds(0, &r);
  return {r.x, r.y, r.x + r.w, r.y + r.h};
}

// The frame belongs to the window manager and SDL positions the client area,
// so the outer rectangle is the client rectangle.
WinRect win_adjust_window_rect(const WinRect& client) { return client; }

bool win_peek_message(WinMsg* out) {
  if (take_end_request()) push(layer.window, WM_CLOSE, 0, 0);
  SDL_Event e;
  while (layer.count == 0 && !display_connection_lost() && SDL_PollEvent(&e)) translate(e);
  if (layer.count == 0) return false;
  const QueuedMsg& q = layer.queue[layer.head];
  layer.head = (layer.head + 1) % QUEUE_SIZE;
  layer.count--;
  apply_key_message(q);
  apply_button_message(q.msg.message);
  *out = q.msg;
  return true;
}

int64_t win_dispatch_message(const WinMsg& m) {
  return layer.proc ? layer.proc(m.hwnd, m.message, m.wParam, m.lParam) : 0;
}

int64_t win_def_window_proc(HWND w, unsigned message, uint64_t wParam, int64_t) {
  if (message == WM_CLOSE) {
    note_window_closed();
    if (w && !display_window_lost()) SDL_HideWindow(w);
    if (layer.proc) layer.proc(w, WM_DESTROY, 0, 0);
  } else if (message == WM_SYSKEYDOWN && wParam == VK_F4) {
    push(w, WM_CLOSE, 0, 0);
  }
  return 0;
}

void win_post_quit_message() { push(nullptr, WM_QUIT, 0, 0); }

void win_get_keyboard_state(uint8_t state[256]) { memcpy(state, layer.keys, 256); }

bool win_key_is_down(int vk) { return vk >= 0 && vk < 256 && (layer.keys[vk] & 0x80); }

void win_set_key_down(int vk, bool down) { set_key(vk, down); }

int win_to_ascii(int vk, int, const uint8_t state[256]) {
  vk &= 255;
  if ((state[VK_CONTROL] & 0x80) && !(state[VK_MENU] & 0x80) && vk >= 'A' && vk <= 'Z') return vk - 'A' + 1;
  switch (vk) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    default: return layer.keyChars[vk];
  }
}

void win_get_raw_motion(const WinMsg& m, int* dx, int* dy) {
  *dx = int32_t(uint32_t(m.wParam));
  *dy = int(m.lParam);
}

void win_set_picture_size(HWND w, int width, int height) {
  if (!w || w != layer.window) return;
  layer.pictureWd = width, layer.pictureHt = height;
}

void win_get_cursor_client_pos(HWND, int* x, int* y) {
  SDL_GetMouseState(x, y);
  window_to_picture(shown_picture(), x, y);
}

void win_set_cursor_client_pos(HWND w, int x, int y) {
  if (!w || display_connection_lost()) return;
  picture_to_window(shown_picture(), &x, &y);
  SDL_WarpMouseInWindow(w, x, y);
}

bool win_cursor_over_window(HWND w) {
  return w && (SDL_GetMouseFocus() == w || (w == layer.window && layer.pointerInside));
}

void win_set_capture(HWND) {
  if (!display_connection_lost()) SDL_CaptureMouse(SDL_TRUE);
}

void win_release_capture() {
  if (!display_connection_lost()) SDL_CaptureMouse(SDL_FALSE);
}

void win_clip_cursor(HWND w) {
  if (layer.window && !display_connection_lost()) SDL_SetWindowGrab(layer.window, w ? SDL_TRUE : SDL_FALSE);
}

// A hidden cursor is a mouse-look cursor: relative mode keeps motion coming
// when the pointer would otherwise stop at the window's edge.
void win_set_cursor(WinCursor shape, bool visible) {
  if (display_connection_lost()) return;
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  SDL_SetRelativeMouseMode(visible ? SDL_FALSE : SDL_TRUE);
  if (!visible) return;
  SDL_Cursor*& c = layer.cursors[shape];
  if (!c) c = SDL_CreateSystemCursor(system_cursor(shape));
  if (c) SDL_SetCursor(c);
}

void win_set_focus(HWND w) {
  if (w && !display_connection_lost()) SDL_SetWindowInputFocus(w);
}

