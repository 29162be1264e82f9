// The game window: its window procedure, the windowed/fullscreen switch and the
// cursor rules. Main thread only.
#pragma once

#include "winLayer.h"

extern HWND app_hwnd;
// The main window, for the game-logic module and the layers that own no window.
inline HWND get_app_hwnd() { return app_hwnd; }
extern bool isAppActive;
extern bool isFullscreen;
extern bool shouldHideMouse;  // the game wants the cursor hidden and confined
extern int mouse_cursor_type; // 1 I-beam, 2 move, 3 N-S, 4 W-E, 5 NE-SW, 6 NW-SE, else arrow
extern bool window_mode_change_pending;
extern bool window_mode_want_fullscreen;
extern WinRect saved_window_rect;
extern int saved_client_size[2];

// The title, defined beside the fatal error box that captions with it.
extern const char app_window_title[];

void register_window_class();
void register_raw_mouse_input();
// The start-up window, centred in the work area at the configured size.
HWND create_app_window();
int64_t wnd_proc(HWND w, unsigned message, uint64_t wParam, int64_t lParam);

void set_fullscreen(bool fullscreen);
void set_window_pos(int x, int y, int width, int height);
void apply_window_mode();
void clip_cursor_to_window(HWND w);
// A client rectangle of the configured size centred in the work area, grown to
// a window rectangle.
WinRect centred_window_rect(int width, int height);
