/*
 * Opens and closes the hidden OpenGL window that the frame tests draw to.
 */
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

struct SDL_Window* open_test_window(int w, int h) {
  // The final 0 leaves a driver already set in the environment in place.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return nullptr;
  }
  SDL_Window* win = SDL_CreateWindow("gui test", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!win) fprintf(stderr, "SDL: %s\n", SDL_GetError());
  return win;
}

void close_test_window(SDL_Window* w) {
  if (w) SDL_DestroyWindow(w);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
