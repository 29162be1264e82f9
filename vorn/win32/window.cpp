// The window procedure and the window-mode switch.
//
// The window procedure turns keyboard and mouse messages into input events,
// forwards size changes to the device, lowers the process priority while the
// window is inactive and asks for the windowed/fullscreen switch on Alt+Enter;
// the switch itself waits for the main loop's next step (`apply_window_mode`).
#include "window.h"

#include <cstdlib>

#include "appSettings.h"
#include "cursorVisibility.h"
#include "d3d_device.h"
#include "input.h"
#include "misc/qy_log.h"
#include "processPriority.h"

HWND app_hwnd = nullptr;
bool isAppActive = false;
bool isFullscreen = false;
bool shouldHideMouse = false;
int mouse_cursor_type = 0;
bool window_mode_change_pending = false;
bool window_mode_want_fullscreen = false;
WinRect saved_window_rect = {};
int saved_client_size[2] = {};

namespace {
WinCursor cursor_of_type(int type) {
  switch (type) {
    case 1: return CURSOR_IBEAM;
    case 2: return CURSOR_SIZEALL;
    case 3: return CURSOR_SIZENS;
    case 4: return CURSOR_SIZEWE;
    case 5: return CURSOR_SIZENESW;
    case 6: return CURSOR_SIZENWSE;
    default: return CURSOR_ARROW;
  }
}

void on_activate(uint64_t wParam) {
  bool active = loword(wParam) != WA_INACTIVE && hiword(wParam) == 0;
  if (active == isAppActive) return;
  isAppActive = active;
  // A program asked to end keeps the priority its request restored.
  if (active || win_end_requested())
    apply_process_priority();
  else
    set_priority_levels(PRIORITY_IDLE, THREAD_NORMAL);
  if (!isFullscreen) return;
  if (active)
    clip_cursor_to_window(app_hwnd);
  else
    win_clip_cursor(nullptr);
}

// The cursor as the last WM_SETCURSOR left it.
bool cursor_hidden = false;

void on_set_cursor(HWND w, int64_t lParam) {
  if (isAppActive && (shouldHideMouse || isFullscreen))
    clip_cursor_to_window(w);
  else
    win_clip_cursor(nullptr);
  bool hide = isAppActive && shouldHideMouse && (loword(uint64_t(lParam)) == HTCLIENT || isFullscreen);
  win_set_cursor(cursor_of_type(mouse_cursor_type), !hide);
  cursor_hidden = hide;
}

void on_key(int type, uint64_t wParam, int64_t lParam) {
  int scan = int((lParam >> 16) & 0x1FF);
  int repeat = type == INPUT_KEY_DOWN ? int((lParam >> 24) & 0x40) : 0;
  post_input_event(type, int(wParam), scan, repeat, 0, 0);
}

// Presses that come before the switch the last one asked for is applied
// toggle what that press asked for: a burst of presses alternates, and an
// even number of them leaves the mode as it is.
void toggle_window_mode() {
  bool want = !(window_mode_change_pending ? window_mode_want_fullscreen : isFullscreen);
  window_mode_want_fullscreen = want;
  window_mode_change_pending = want != isFullscreen;
}

int64_t on_sys_key_down(HWND w, uint64_t wParam, int64_t lParam) {
  if (wParam == VK_F4) return win_def_window_proc(w, WM_SYSKEYDOWN, wParam, lParam);
  if (wParam == VK_RETURN) {
    if (!(lParam & (1 << 30))) toggle_window_mode();  // a held key's repeats are no presses
    return 0;
  }
  on_key(INPUT_KEY_DOWN, wParam, lParam);
  return 0;
}

void on_button(int type, int button, HWND w, int64_t lParam) {
  if (type == INPUT_BUTTON_DOWN) win_set_focus(w);
  post_input_event(type, button, 0, 0, float(get_x_lparam(lParam)), float(get_y_lparam(lParam)));
}

void on_raw_input(uint64_t wParam, int64_t lParam) {
  WinMsg m{nullptr, WM_INPUT, wParam, lParam};
  int dx, dy;
  win_get_raw_motion(m, &dx, &dy);
  add_raw_mouse_delta(dx, dy);
}

void on_size(uint64_t wParam, int64_t lParam) {
  if (wParam == SIZE_MINIMIZED || isFullscreen) return;
  resize_d3d(loword(uint64_t(lParam)), hiword(uint64_t(lParam)), false, false);
}
}  // namespace

int64_t wnd_proc(HWND w, unsigned message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case WM_CREATE: return 0;
    case WM_DESTROY:
      isAppActive = false;
      win_post_quit_message();
      return 0;
    case WM_SIZE: return on_size(wParam, lParam), 0;
    case WM_ACTIVATE: return on_activate(wParam), 0;
    case WM_PAINT: return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR: return on_set_cursor(w, lParam), 0;
    case WM_INPUT: return on_raw_input(wParam, lParam), 0;
    case WM_KEYDOWN: return on_key(INPUT_KEY_DOWN, wParam, lParam), 0;
    case WM_KEYUP:
    case WM_SYSKEYUP: return on_key(INPUT_KEY_UP, wParam, lParam), 0;
    case WM_SYSKEYDOWN: return on_sys_key_down(w, wParam, lParam);
    case WM_MOUSEMOVE:
      post_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, float(get_x_lparam(lParam)), float(get_y_lparam(lParam)));
      return 0;
    case WM_LBUTTONDOWN: return on_button(INPUT_BUTTON_DOWN, 1, w, lParam), 0;
    case WM_RBUTTONDOWN: return on_button(INPUT_BUTTON_DOWN, 2, w, lParam), 0;
    case WM_MBUTTONDOWN: return on_button(INPUT_BUTTON_DOWN, 4, w, lParam), 0;
    case WM_LBUTTONUP: return on_button(INPUT_BUTTON_UP, 1, w, lParam), 0;
    case WM_RBUTTONUP: return on_button(INPUT_BUTTON_UP, 2, w, lParam), 0;
    case WM_MBUTTONUP: return on_button(INPUT_BUTTON_UP, 4, w, lParam), 0;
    case WM_MOUSEWHEEL:
      post_input_event(INPUT_WHEEL, int16_t(hiword(wParam)) / WHEEL_DELTA, 0, 0, float(get_x_lparam(lParam)),
                       float(get_y_lparam(lParam)));
      return 0;
    default: return win_def_window_proc(w, message, wParam, lParam);
  }
}

// A hidden cursor reports only relative motion (and a pointer that moves to
// absolute positions, a tablet's or a remote desktop's, none at all), so the
// motion that would bring the next WM_SETCURSOR may never come: a menu would
// get every click at the spot where mouse look left the cursor.
void update_cursor_visibility() {
  if (cursor_hidden != (isAppActive && shouldHideMouse)) on_set_cursor(app_hwnd, make_lparam(HTCLIENT, WM_MOUSEMOVE));
}

void register_window_class() {
  if (win_register_class("QuelmarWorldsWindow", wnd_proc)) return;
  // No display to open is a failure, not a clean end.
  debug("can't start the video subsystem: %s", win_last_error());
  exit(1);
}

void register_raw_mouse_input() { win_register_raw_mouse(); }

WinRect centred_window_rect(int width, int height) {
  WinRect area = win_get_work_area();
  if (area.right <= area.left) area = {0, 0, width, height};
  int left = area.left + (area.right - area.left - width) / 2;
  int top = area.top + (area.bottom - area.top - height) / 2;
  return win_adjust_window_rect({left, top, left + width, top + height});
}

HWND create_app_window() {
  if (isFullscreen) return win_create_window(app_window_title, 0, 0, 0, 0, true, false);
  WinRect r = centred_window_rect(app_screen_wd, app_screen_ht);
  int width = app_screen_wd <= 0 ? 0 : r.right - r.left;
  int height = app_screen_ht <= 0 ? 0 : r.bottom - r.top;
  return win_create_window(app_window_title, r.left, r.top, width, height, false, app_screen_wd <= 0);
}

void set_fullscreen(bool fullscreen) {
  window_mode_want_fullscreen = fullscreen;
  window_mode_change_pending = true;
}

void set_window_pos(int x, int y, int width, int height) {
  win_set_window_rect(app_hwnd, {x, y, x + width, y + height}, isFullscreen, false);
}

void clip_cursor_to_window(HWND w) { win_clip_cursor(w); }

namespace {
// The back-buffer size to switch to, from the current mode.
void mode_switch_size(bool want, int* wd, int* ht) {
  if (!isFullscreen) {
    WinRect c = win_get_client_rect(app_hwnd);
    saved_client_size[0] = c.right, saved_client_size[1] = c.bottom;
    saved_window_rect = win_get_window_rect(app_hwnd);
    *wd = *ht = 0;
  } else {
    *wd = saved_client_size[0], *ht = saved_client_size[1];
    if (*wd == 0 || *ht == 0) *wd = app_screen_wd, *ht = app_screen_ht;
    if (*wd == 0 || *ht == 0) *wd = d3d_wd / 2, *ht = d3d_ht / 2;
  }
  if (want) *wd = app_screen_wd, *ht = app_screen_ht;
}
}  // namespace

void apply_window_mode() {
  bool want = window_mode_want_fullscreen;
  int wd, ht;
  mode_switch_size(want, &wd, &ht);
  resize_d3d(wd, ht, want, true);
  WinRect r = saved_window_rect;
  if (isFullscreen || r.right == r.left) r = {0, 0, d3d_wd, d3d_ht};
  if (isFullscreen) {
    win_set_window_rect(app_hwnd, r, true, true);
    clip_cursor_to_window(app_hwnd);
    return;
  }
  if (app_screen_wd > 0) r = centred_window_rect(app_screen_wd, app_screen_ht);
  win_set_window_rect(app_hwnd, r, false, false);
  win_clip_cursor(nullptr);
}
