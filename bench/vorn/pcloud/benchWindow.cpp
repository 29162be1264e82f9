// The hidden GL window of the benchmark, apart from the engine headers (SDL's
// math header brings std::lerp into the global namespace).
#include <SDL2/SDL.h>

#include <cstdlib>

SDL_Window* open_bench_window(int width, int height) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  SDL_InitSubSystem(SDL_INIT_VIDEO);
  return SDL_CreateWindow("pcloud bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
}

void close_bench_window(SDL_Window* w) { SDL_DestroyWindow(w); }
