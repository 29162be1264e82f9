// The terrain renderer's per-frame geometry on the fixture terrain, camera
// looking level: cells per second of each pass and of the whole build, against
// a baseline measured in the same run (one plain loop over the 65536 window
// cells reading both states' land and fluid and writing one 12-byte vertex).
// The build makes about six such passes: the goal is a ratio within 6.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "hmRenderMesh.h"
#include "misc/qy_clipPlanes.h"
#include "misc/qy_time.h"
#include "mtask/multiTask.h"
#include "terrainStates.h"

// The building hand-off brings in the device layer, which calls the scene's frame hooks.
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double best_seconds(F body) {
  double best = 1e30;
  for (int rep = 0; rep < 30; rep++) {
    auto t0 = Clock::now();
    body();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

struct Out {
  std::vector<NearLandInstance> near = std::vector<NearLandInstance>(NEAR_LAND_MAX);
  std::vector<uint16_t> far = std::vector<uint16_t>(365574);
  std::vector<HorizonVertex> horizon = std::vector<HorizonVertex>(HMR_WINDOW_CELLS);
  std::vector<FluidVertex> water = std::vector<FluidVertex>(HMR_WINDOW_CELLS);
  std::vector<FluidVertex> lava = std::vector<FluidVertex>(HMR_WINDOW_CELLS);
  std::vector<uint16_t> waterIB = std::vector<uint16_t>(390150), lavaIB = std::vector<uint16_t>(390150);
  int waterQuads = 0, lavaQuads = 0;
};

// Reads both states' land and fluid of every window cell, writes one vertex.
void baseline(const MeshInput& in, FluidVertex* out) {
  for (int r = 0; r < HMR_WINDOW; r++)
    for (int c = 0; c < HMR_WINDOW; c++) {
      int i = hmap_index(in.cellX(c), in.cellZ(r));
      float h = in.older->hmap[i] + in.newer->hmap[i];
      out[HMR_WINDOW * r + c] = {int16_t(in.cellX(c)), int16_t(in.cellZ(r)), h,
                                 {.foam = float(in.older->water[i].depth() + in.newer->water[i].depth())}};
    }
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  init_multi_task(1);
  TerrainStates states(11);
  HeightHistory history;
  int cx = 300, cz = 200;
  HeightmapRenderer::updateFlowHt(history, states.newer()->hmap, states.newer()->water, cx, cz, FLUID_DEPTH_MIN_HIGH);
  Matrix44 camera(make_vec4(0, 0, -1, 0), make_vec4(0, 1, 0, 0), make_vec4(1, 0, 0, 0), make_vec4(300, 8, 200, 1));
  float ys = 1.3270448f;
  Matrix44 proj(make_vec4(ys * 720 / 1280, 0, 0, 0), make_vec4(0, ys, 0, 0), make_vec4(0, 0, 1.0001f, 1),
                make_vec4(0, 0, -0.1f, 0));
  MeshInput in{states.older(), states.newer(), cx, cz, 0.4f, compute_view_wedge(camera, proj)};
  Out o;
  struct Pass {
    const char* name;
    double seconds;
  } passes[] = {
      {"curf", best_seconds([&] { HeightmapRenderer::updateCurf(history, cx, cz, in.f); })},
      {"near land", best_seconds([&] { build_near_land(in, o.near.data()); })},
      {"far land", best_seconds([&] { build_far_land(in, o.far.data()); })},
      {"horizon", best_seconds([&] { build_horizon(in, o.horizon.data()); })},
      {"water and lava vertices",
       best_seconds([&] { build_fluid_vertices(in, history.curf.data, true, o.water.data(), o.lava.data()); })},
      {"water and lava quads", best_seconds([&] {
         build_fluid_quads(in, history.curf.data, o.waterIB.data(), &o.waterQuads, o.lavaIB.data(), &o.lavaQuads);
       })},
  };
  double base = best_seconds([&] { baseline(in, o.water.data()); });
  double total = 0;
  printf("terrain meshes per frame on the fixture, camera level along +x (best of 30)\n");
  printf("%-26s %8.3f ms  %7.1f M cells/s\n", "baseline (one plain pass)", base * 1e3, HMR_WINDOW_CELLS / base * 1e-6);
  for (const Pass& p : passes) {
    total += p.seconds;
    printf("%-26s %8.3f ms  %7.1f M cells/s  %5.2f baselines\n", p.name, p.seconds * 1e3,
           HMR_WINDOW_CELLS / p.seconds * 1e-6, p.seconds / base);
  }
  printf("whole build: %.3f ms, %.2f baselines (goal <= 6)\n", total * 1e3, total / base);
  close_multi_task();
  return 0;
}
