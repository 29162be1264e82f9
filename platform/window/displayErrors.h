// Errors of the X display behind the window. Inside the window layer.
#pragma once

struct SDL_Window;

// On X11, handles the display's errors from here on (see displayErrors.cpp);
// nothing under other video drivers.
void watch_display_errors(SDL_Window* window);
// The window was destroyed from outside or its display lost: SDL calls that wait
// for the server's answer (hiding the window waits for its unmap) would wait for good.
bool display_window_lost();
