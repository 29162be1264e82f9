// The offscreen window, device and shader pair the render-layer benchmarks share.
#pragma once

#include <SDL2/SDL.h>

#include "d3d9.h"

struct BenchDevice {
  SDL_Window* window = nullptr;
  IDirect3D9Ex* d3d = nullptr;
  IDirect3DDevice9Ex* dev = nullptr;
};

// A hidden window of the given size with a windowed device and the vertex and
// pixel shaders compiled from `source` ("vsh" under VSH, "psh" under PSH) bound.
bool open_bench_device(BenchDevice& bench, UINT width, UINT height, const char* source);
void close_bench_device(BenchDevice& bench);
