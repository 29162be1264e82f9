// The program entry and the orderly shutdown.
#pragma once

#include "mainLoop.h"
#include "winLayer.h"

// What start-up and shutdown call of the renderer and the game layer. The
// program passes the real functions; tests pass doubles.
struct AppCalls {
  bool (*init_d3d)(HWND window, int width, int height);
  void (*close_d3d)();
  unsigned (*get_free_texmem)();
  void (*init_common_vb_writer)(int numBuffers, int bufferBytes);
  void (*close_common_vb_writer)();
  void (*init_font)();
  void (*close_font)();
  void (*show_splash)(const char* text, float progress);
  void (*init_scene)();
  void (*close_scene)();
  void (*free_all_pclouds)();
  void (*free_all_meshes)();
  void (*free_all_textures)();
  MainLoopCalls loop;
};

// The random seed is never 0: a counter of 0 gives 1.
uint64_t rnd_seed_from_counter(int64_t counter);

// Start-up, the main loop until quit, shutdown; 0 after an orderly exit.
int app_main(int argc, char** argv, const AppCalls& calls);
