// Keeping the error box above the game's window. Inside the window layer.
#pragma once

struct SDL_Window;

// Makes the error box titled `caption`, once the window manager manages it,
// transient for the game's window, which keeps it above that window. True once
// done, or when there is nothing to do (no X11 window); false while the box is
// not there yet: call again.
bool put_box_above(SDL_Window* game, const char* caption);
