// A player's pointer on a real X server: the server's own pointer moved and
// its buttons pressed through XTest, so the events reach the program's window
// the way a mouse's do, wherever the program keeps or hides its cursor. Apart
// from every other header: Xlib's macros clash with the engine's names.
#pragma once

// False when no X server answers (the offscreen driver runs without one).
bool real_pointer_open();
// The pointer to a point of the screen, then the left button down and up.
void real_pointer_click(int screenX, int screenY);
// The pointer to a point of the screen, as a tablet or a remote desktop moves it.
void real_pointer_move_to(int screenX, int screenY);
// The pointer moved by (dx, dy), as a mouse moves it.
void real_pointer_move_by(int dx, int dy);
// How many pixels of the screen's rectangle are not black, as the screen
// shows them (-1 when they cannot be read).
long real_screen_lit(int left, int top, int right, int bottom);
// The rectangles of the screen the top-level window titled `title` covers,
// with the window manager's frame and without; false when no such window is shown.
bool real_window_frame(const char* title, int frame[4], int client[4]);
