// A small window layer over SDL2, shaped after the part of Win32's user32 that
// the engine's window procedure and input code use: window messages with Win32
// codes and parameter packing, a message pump, the keyboard state array indexed
// by virtual-key code, cursor capture, clipping, shapes and warping.
//
// SDL events are translated into messages in the order Win32 would deliver
// them. Differences that shape the interface:
// - Key characters: SDL reports text in separate events right after the key
//   event that produced it. The pump attaches that text to the key-down
//   message, and `win_to_ascii` answers with the character of the key's latest
//   press (control characters such as Enter or Ctrl+letter are derived from the
//   key, since SDL sends no text for them).
// - Raw mouse motion: every SDL motion event carries relative motion; once
//   `win_register_raw_mouse` ran, each one also yields a WM_INPUT message.
// - Positions are client coordinates everywhere (wheel messages included), in
//   the pixels of the picture the window shows: where that picture is shown
//   larger or smaller than it is drawn (`win_set_picture_size`), the layer maps
//   the pointer between the window and the picture. Relative motion is the
//   pointer's own.
// - Closing destroys nothing the renderer holds: the window is hidden and
//   WM_DESTROY follows, as after DestroyWindow.
// - SIGTERM, SIGINT and a window destroyed from outside (or its display lost)
//   arrive as WM_CLOSE, as a close of the window by the desktop does.
//   A lost display is asked nothing more: the layer's calls leave it alone.
#pragma once

#include <cstdint>

struct SDL_Window;
typedef SDL_Window* HWND;

enum : unsigned {
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014,
  WM_SETCURSOR = 0x0020,
  WM_INPUT = 0x00FF,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,
};

enum : int { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : int { WA_INACTIVE = 0, WA_ACTIVE = 1 };
enum : int { HTCLIENT = 1 };
enum : int { WHEEL_DELTA = 120 };

enum : int {
  VK_LBUTTON = 0x01,
  VK_RBUTTON = 0x02,
  VK_MBUTTON = 0x04,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_F4 = 0x73,
  VK_F10 = 0x79,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4,
  VK_RMENU = 0xA5,
};

// Cursor shapes of WM_SETCURSOR's handler.
enum WinCursor { CURSOR_ARROW, CURSOR_IBEAM, CURSOR_SIZEALL, CURSOR_SIZENS, CURSOR_SIZEWE, CURSOR_SIZENESW, CURSOR_SIZENWSE };

struct WinMsg {
  HWND hwnd;
  unsigned message;
  uint64_t wParam;
  int64_t lParam;
};

struct WinRect {
  int left, top, right, bottom;
};

typedef int64_t (*WinProc)(HWND, unsigned, uint64_t, int64_t);

inline int loword(uint64_t v) { return int(v & 0xFFFF); }
inline int hiword(uint64_t v) { return int((v >> 16) & 0xFFFF); }
// The signed 16-bit coordinates of mouse messages.
inline int get_x_lparam(int64_t l) { return int(int16_t(l & 0xFFFF)); }
inline int get_y_lparam(int64_t l) { return int(int16_t((l >> 16) & 0xFFFF)); }
inline int64_t make_lparam(int lo, int hi) { return int64_t(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16)); }

// Starts the video subsystem and remembers the window procedure; the class
// name becomes the application name desktops group the window under. False on
// failure.
bool win_register_class(const char* className, WinProc proc);
// Why the last call of the layer failed, as SDL tells it.
const char* win_last_error();
void win_register_raw_mouse();
// A visible window; `popup` gives a borderless one over the whole desktop
// (width and height 0 mean the desktop size), `maximized` a maximised one.
// Sends WM_CREATE before it returns.
// On a desktop a framed window larger than the work area, created or placed,
// is maximised: the window manager fits it, frame and all, into the work area.
HWND win_create_window(const char* title, int x, int y, int width, int height, bool popup, bool maximized);
void win_set_window_rect(HWND w, const WinRect& outer, bool popup, bool topmost);
WinRect win_get_window_rect(HWND w);
WinRect win_get_client_rect(HWND w);  // left = top = 0
WinRect win_get_work_area();
// Outer rectangle for a client rectangle of a framed window.
WinRect win_adjust_window_rect(const WinRect& client);

// Pops the next message, translating pending SDL events; false when none is left.
bool win_peek_message(WinMsg* out);
int64_t win_dispatch_message(const WinMsg& m);
int64_t win_def_window_proc(HWND w, unsigned message, uint64_t wParam, int64_t lParam);
void win_post_quit_message();

// Win32 layout: bit 7 = down, bit 0 = toggled (Caps, Num and Scroll Lock).
void win_get_keyboard_state(uint8_t state[256]);
bool win_key_is_down(int vk);
// The character(s) of a key event, as ToAscii answers: 0 when the key gives none.
int win_to_ascii(int vk, int scan, const uint8_t state[256]);
// Raw relative motion of a WM_INPUT message.
void win_get_raw_motion(const WinMsg& m, int* dx, int* dy);

// The size the picture shown in the window is drawn at (the renderer's back
// buffer; 0 x 0 when none is shown): the window shows it as `fit_picture`
// places it, and pointer positions are its pixels.
void win_set_picture_size(HWND w, int width, int height);
void win_get_cursor_client_pos(HWND w, int* x, int* y);
void win_set_cursor_client_pos(HWND w, int x, int y);
bool win_cursor_over_window(HWND w);
void win_set_capture(HWND w);
void win_release_capture();
// Confines the cursor to the window (null releases it).
void win_clip_cursor(HWND w);
// A hidden cursor also switches to relative mouse mode: the pointer stays in
// place and relative motion keeps coming.
void win_set_cursor(WinCursor shape, bool visible);
void win_set_focus(HWND w);

// Whether win_error_box shows its box: on a desktop (the x11 or wayland
// driver), never under the test runner.
bool win_error_box_shows();
// A modal error box, when win_error_box_shows; false when not shown. The window
// leaves full screen first so the box is seen, with SDL's window calls: the
// caller makes sure the main thread makes none meanwhile. A box nobody answers
// within a minute (QY_ERROR_BOX_SECONDS), or up when the program is asked to
// end or its window is closed, is closed, so the caller always goes on. Meanwhile
// the box stays above the window, which answers the window manager's pings and
// nothing else. Its process ends with the program.
bool win_error_box(HWND window, const char* caption, const char* text);
// In a process the error box started (the program itself, in box mode):
// shows the box and ends the process. Elsewhere returns at once. Called first
// by the program's entry.
void win_run_error_box_process(int argc, char** argv);
// How long the error box waits: QY_ERROR_BOX_SECONDS when it is a positive
// number, else 60.
int win_error_box_seconds();
// Whether the program was asked to end (a signal, a close of the window, the
// window lost): an error box that is up closes then.
bool win_end_requested();

// For tests: the virtual-key code and set-1 scan code (bit 8 = extended) of an SDL scancode.
bool sdl_scancode_to_vk(int scancode, int* vk, int* scan);
// For tests: holds or releases a key in the keyboard state, without a message.
void win_set_key_down(int vk, bool down);
