// Prints the time of one terrain rebuild with a 32 x 32 scheme and the paste
// preview against clearing the surface and target arrays and copying the
// targets into the land (the bytes a rebuild must touch anyway; goal 3x), and
// of one pick over 128 cells against its 4,608 triangle tests in a plain loop
// (goal 1.5x).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "buildingEditor.h"
#include "misc/qy_geometry.h"
#include "misc/qy_time.h"
#include "terrainBlock.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best time of `reps` runs in microseconds.
template <class F>
double best_us(int reps, F&& f) {
  double best = 1e30;
  for (int i = 0; i < reps; i++) {
    auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  return best;
}

struct Editor : BuildingEditor {
  Editor() { scheme = new BuildingScheme(); }
  ~Editor() {
    delete scheme;
    delete copyBuffer;
  }
};

void bench_rebuild(EarthseaData& block) {
  Editor e;
  for (int z = 0; z < 32; z++)
    for (int x = 0; x < 32; x++) {
      e.scheme->setCell(x, z, BuildingCell(uint32_t((x + z) % 100 + 1) << 3 | ((x + z) % 8 == 0 ? BUILDING_SELECTED : 0)));
      e.scheme->setHeight(x, z, float((x * z) % 7) * 0.25f);
    }
  e.copySelected();
  e.mirrorX = e.mirrorZ = true;
  e.mirrorAxisX = e.mirrorAxisZ = 80;
  e.hoverX = e.hoverZ = 20, e.hoverValid = true, e.previewVisible = true;
  double rebuild = best_us(50, [&] { e.rebuildTerrain(false); });
  double arrays = best_us(50, [&] {
    std::memset(static_cast<void*>(block.surface), 0, sizeof(HeightmapData::Surface) * HMAP_CELLS);
    std::memset(block.targetHmap, 0, sizeof(float) * HMAP_CELLS);
    std::memcpy(block.hmap, block.targetHmap, sizeof(float) * HMAP_CELLS);
  });
  std::printf("rebuild (32 x 32 scheme, %d x %d preview, 4 images): %.1f us\n", e.copyBuffer->w, e.copyBuffer->h,
              rebuild);
  std::printf("memset surface and targets + memcpy targets to land: %.1f us\n", arrays);
  std::printf("rebuild / arrays: %.2fx (goal <= 3x)\n", rebuild / arrays);
}

void bench_pick() {
  Editor e;
  // A shallow ray high over flat land: it crosses 128 cells and hits nothing,
  // so every sample tests all nine cells.
  __m128 origin = make_vec4(3.3f, 100.0f, 7.7f, 1.0f), direction = make_vec4(1.0f, -0.01f, 0.3f, 0.0f);
  volatile bool hit = false;
  double pick = best_us(200, [&] {
    e.pickCell(origin, direction, HeightmapData::hmap);
    hit = e.hoverValid;
  });
  std::vector<__m128> tris;
  for (int i = 0; i < 4608; i++) {
    float x = float(i % 128), z = float(i / 128);
    tris.push_back(make_vec4(x, 0, z, 1));
    tris.push_back(make_vec4(x + 1, 0, z, 1));
    tris.push_back(make_vec4(x + 0.5f, 0, z + 0.5f, 1));
  }
  __m128 f = direction / length3(direction);
  volatile float sink = 0;
  double loop = best_us(200, [&] {
    float s = 0;
    for (int i = 0; i < 4608; i++)
      s += ray_triangle_intersect(tris[3 * i], tris[3 * i + 1], tris[3 * i + 2], origin, f, nullptr, nullptr);
    sink = s;
  });
  std::printf("pick over 128 cells (hit %d): %.1f us\n", int(hit), pick);
  std::printf("4,608 ray_triangle_intersect calls: %.1f us\n", loop);
  std::printf("pick / calls: %.2fx (goal <= 1.5x)\n", pick / loop);
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  TerrainBlock terrain;
  bench_rebuild(*terrain.block);
  bench_pick();
  return 0;
}
