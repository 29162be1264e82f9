// Cells per second of each terrain generator on one thread and on all task
// threads, the single-thread time against the bare cost of its noise samples,
// and droplet erosion's droplets, steps and touched cells per second.
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "erosion.h"
#include "hmData.h"
#include "hmGen.h"
#include "misc/qy_noise.h"
#include "misc/qy_random.h"
#include "misc/qy_time.h"
#include "mtask/multiTask.h"

namespace {

using namespace HeightmapData;

// Best time of `reps` runs. The reset and the fixed seed come before the clock starts, so
// repetitions begin alike and their preparation is not counted.
double seconds_of(const std::function<void()>& f, int reps) {
  double best = 1e30;
  for (int r = 0; r < reps; r++) {
    reset();
    game_rnd_seed = 7;
    int64_t t0 = get_ref_time();
    f();
    best = std::min(best, double(get_time_sec(get_ref_time() - t0)));
  }
  return best;
}

struct GenCase {
  const char* name;
  std::function<void()> run;
  std::function<float(int, int)> noiseOnly;  // the samples the generator needs per cell
};

// Collects the noise results. The exit code of main depends on it, so the compiler cannot drop the
// sampling loops as dead code.
float sink;

std::vector<GenCase> cases() {
  return {
      {"simplex 4 octaves", [] { addSimplexNoise(0, 10, 4, 4, 0.5f); },
       [](int x, int z) {
         float s = 0, X = x / 128.0f, Z = z / 128.0f, p = 4;
         // Period and coordinates double together, so each octave still wraps after the same
         // number of cells: 4 x 128 = 512 for the first, 8 x 64 = 512 for the second.
         for (int k = 0; k < 4; k++, X = 2 * X + 0.5f, Z = 2 * Z + 0.5f, p *= 2) s += tiled_noise2(game_noise, X, Z, p);
         return s;
       }},
      {"voronoi hills", [] { addVoronoiHills(8, 0, 10, 0.8f); },
       [](int x, int z) {
         Point2 p[9];
         int ids[9];
         tiled_voronoi_noise2_all9(game_noise, x / 64.0f, z / 64.0f, 8, p, ids);
         return p[4].x;
       }},
      {"voronoi faults 3 octaves", [] { genVoronoiFaults(8, 0, 10, 0.3f, 2, 3, 0.05f); },
       [](int x, int z) {
         float s = 0, d[4];
         int ids[4];
         for (int axis = 0; axis < 2; axis++) {
           float X = x / 32.0f, Z = z / 32.0f, p = 16;
           // Two axes of three octaves make six noise samples per cell, besides the one Voronoi
           // lookup below. Only their cost matters here, so both axes may sample the same points.
           for (int k = 0; k < 3; k++, X = 2 * X + 0.5f, Z = 2 * Z + 0.5f, p *= 2) s += tiled_noise2(game_noise, X, Z, p);
         }
         tiled_voronoi_noise2_near4(game_noise, x / 64.0f + s, z / 64.0f, 8, d, ids, nullptr);
         return d[0];
       }},
      {"fast noise", [] { addFastNoise(0, 10, nullptr, 0, 0.5f); }, nullptr},
      {"fault", [] { genFault({256, 256}, {1, 0.3f}, 10, 0.5f, 10, nullptr, 0, hmap); }, nullptr},
      {"crater r=60", [] { genCrater({256, 256}, 60, 1, hmap); }, nullptr},
  };
}

// Call it first with allThreads false: that pass appends one time per case to `single`, and the
// later pass reads them by the same index for the speed-up.
void run_generators(bool allThreads, std::vector<double>& single) {
  std::vector<GenCase> list = cases();
  for (size_t i = 0; i < list.size(); i++) {
    double t = seconds_of(list[i].run, 3);
    printf("%-26s %-8s %8.1f Mcells/s", list[i].name, allThreads ? "all" : "1 thread", HMAP_CELLS / t * 1e-6);
    if (allThreads) {
      printf("  speed-up %.2f", single[i] / t);
    } else {
      single.push_back(t);
      if (list[i].noiseOnly) {
        double n = seconds_of(
            [&] {
              for (int z = 0; z < HMAP_SIZE; z++)
                for (int x = 0; x < HMAP_SIZE; x++) sink += list[i].noiseOnly(x, z);
            },
            3);
        // A ratio of 1 would mean the generator costs no more than its samples; 1.5 means half as
        // much again on top.
        printf("  / bare noise %.2f", t / n);
      }
    }
    printf("\n");
  }
}

void run_erosion(int reactions) {
  // Zeroed heights and a fixed seed give each call the same starting terrain, whatever ran before,
  // so runs with different reaction counts compare.
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) hmap[hmap_index(x, z)] = 0;
  game_rnd_seed = 3;
  addSimplexNoise(0, 60, 4, 5, 0.5f);
  ErosionParams p;
  for (int r = 0; r < reactions; r++)
    p.reactions.push(make_erosion_reaction(_mm_set1_ps(float(r)), _mm_set1_ps(0.5f), 0.01f * float(r + 1)));
  int64_t t0 = get_ref_time();
  genDropletErosion(100000, p);
  double s = get_time_sec(get_ref_time() - t0);
  printf("erosion, %d reactions: %.0f droplets/s (see the log line above for the path length)\n", reactions,
         100000 / s);
}

}  // namespace

int main() {
  init_timer();
  auto block = std::make_unique<EarthseaData>();
  setBlock(block.get());
  game_noise.init(11);
  std::vector<double> single;
  // Runs before init_multi_task, which is what makes it the single-thread baseline.
  run_generators(false, single);
  init_multi_task(0);
  printf("task threads: %d\n", task_current.num);
  run_generators(true, single);
  close_multi_task();
  // Both erosion runs come after the task threads are closed.
  run_erosion(0);
  run_erosion(3);
  return sink == 12345.0f;
}
