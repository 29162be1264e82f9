// A game window on the desktop with its fatal error box up, until it is
// killed: argv[1] is the box's title. Started again by the box in box mode.
#include <SDL2/SDL.h>

#include "winLayer.h"

int main(int argc, char** argv) {
  win_run_error_box_process(argc, argv);
  if (argc != 2 || SDL_Init(SDL_INIT_VIDEO) != 0) return 2;
  SDL_Window* game = SDL_CreateWindow("box game", 0, 0, 320, 240, 0);
  if (!game) return 3;
  win_error_box(game, argv[1], "The game failed.");
  return 0;
}
