// Keeping the error box above the game's window. Inside the window layer.
#pragma once

#include <sys/types.h>

struct SDL_Window;

// Makes the error box that `boxProcess` shows, once the window manager
// manages it, transient for the game's window, which keeps it above that
// window. True once done, or when there is nothing to do (no X11 window, a
// server that names no client's process); false while the box is not there
// yet: call again.
bool put_box_above(SDL_Window* game, pid_t boxProcess);
