// Showing the window. Inside the window layer.
#pragma once

struct SDL_Window;

// SDL shows a window and waits for the server to report it mapped, which a
// window destroyed from outside before its window manager maps it never is.
// Under X11 the window is mapped here instead, and SDL hears of the map from
// its events as of any later one.
void show_window(SDL_Window* window);
