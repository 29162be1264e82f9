// The hidden window and the device of the benchmark.
#include <SDL2/SDL.h>

#include <cstdlib>

#include "d3d_device.h"
#include "window.h"

void open_bench_window(int width, int height) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  SDL_InitSubSystem(SDL_INIT_VIDEO);
  SDL_Window* window = SDL_CreateWindow("world render bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  app_hwnd = window;
  if (!window || !init_d3d(window, width, height)) abort();
}
