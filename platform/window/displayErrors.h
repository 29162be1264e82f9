// Errors of the X display behind the window. Inside the window layer.
#pragma once

struct SDL_Window;

// On X11, handles the display's errors from here on (see displayErrors.cpp);
// nothing under other video drivers. Called before the window is made: a
// window destroyed the instant it is made fails the requests that make it.
void watch_display_errors();
// The window made: from now on only its loss ends the program. Asks the server
// whether it still stands, so a loss during its making is known on return.
void watch_window(SDL_Window* window);
// A window of the program was destroyed from outside or its display lost: SDL
// calls that wait for the server's answer (hiding the window waits for its
// unmap) would wait for good.
bool display_window_lost();
// The display's connection was lost (not only a window): its requests get no
// answers, and no call into SDL's video, events or the window's GL may follow.
bool display_connection_lost();
