// The backend's table look-ups on a headless device: finding a cached vertex
// declaration among many (compared against elements read back from each), and
// taking and giving back a texture record near the end of a busy table.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "../../benchMain.h"
#include "d3d_device.h"
#include "window.h"

namespace {

struct Device {
  SDL_Window* window = nullptr;
  Device() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    window = SDL_CreateWindow("dx9 bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    app_hwnd = window;
    if (!window || !init_d3d(window, 64, 64)) abort();
  }
  ~Device() {
    close_d3d();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

// Declarations that differ only in their last element's usage index.
void make_list(VDeclElem* list, int variant) {
  list[0] = {0, 0, 3, 0, 0};
  list[1] = {12, 0, 5, 2, 0};
  list[2] = {16, 0, 2, 3, uint8_t(variant % 16)};
  list[3] = {24, uint8_t(1 + variant / 16), 4, 3, 0};
  list[4] = {0, 255, 0, 0, 0};
}

void BM_VdeclCacheHit(benchmark::State& state) {
  Device device;
  VDeclElem lists[48][5];
  for (int i = 0; i < 48; i++) {
    make_list(lists[i], i);
    get_vdecl(lists[i]);
  }
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(get_vdecl(lists[i]));
    i = (i + 17) % 48;
  }
}
BENCHMARK(BM_VdeclCacheHit);

void BM_TextureRecordInBusyTable(benchmark::State& state) {
  Device device;
  for (int i = 0; i < MAX_TEXTURES - 1; i++) create_texture(1, 1, TEXFMT_A8R8G8B8, 1);
  for (auto _ : state) release_texture(create_texture(4, 4, TEXFMT_A8R8G8B8, 1));
}
BENCHMARK(BM_TextureRecordInBusyTable);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
