// Costs of the float mask's generators and script passes, each beside the
// baseline its goal is stated against, measured in the same run (best of
// several repetitions, one thread):
//   fromSimplexNoise with 6 octaves against 6 tiled_noise2 samples per cell
//     (goal <= 1.3x);
//   voronoiMosaic at tile 32, cells per second;
//   the constructor with a fill function and processAll against one bare
//     SqFunc<float> call per cell (goal <= 1.3x);
//   fast_skeleton_map against make_skeleton_map on a disc with a 120-cell
//     interior distance (expect an order of magnitude), and the front
//     version's cost per cell against its eight RndGen draws alone (goal <= 3x).
#include <cstdio>
#include <cstring>
#include <memory>

#include "bestSeconds.h"
#include "hmapMask.h"
#include "misc/qy_noise.h"
#include "misc/qy_time.h"
#include "skeletonMap.h"

namespace {

volatile float benchmark_sink;

void report(const char* name, double seconds, double baseline) {
  printf("%-34s %8.2f Mcells/s  %6.2fx the baseline\n", name, double(MASK_CELLS) / seconds / 1e6, seconds / baseline);
}

void noise_generators() {
  game_noise.init(5);
  double bare = best_seconds(3, [] {
    float s = 0;
    for (int z = 0; z < MASK_SIDE; z++)
      for (int x = 0; x < MASK_SIDE; x++) {
        float cx = float(x) * 4 / 512, cz = float(z) * 4 / 512, p = 4;
        for (int k = 0; k < 6; k++, cx = 2 * cx + 0.5f, cz = 2 * cz + 0.5f, p *= 2)
          s += tiled_noise2(game_noise, cx, cz, p);
      }
    benchmark_sink = s;
  });
  printf("%-34s %8.2f Mcells/s\n", "6 x tiled_noise2 (baseline)", double(MASK_CELLS) / bare / 1e6);
  double simplex = best_seconds(3, [] { delete HmapMask::fromSimplexNoise(1, 4, 6, nullptr, 0.5f); });
  report("fromSimplexNoise 6 octaves", simplex, bare);
  std::unique_ptr<HmapMask> src(HmapMask::fromSimplexNoise(10, 3, 4, nullptr, 0.5f));
  double mosaic = best_seconds(3, [&] { delete src->voronoiMosaic(32, 0.3f, 3); });
  printf("%-34s %8.2f Mcells/s\n", "voronoiMosaic tile 32", double(MASK_CELLS) / mosaic / 1e6);
}

sqbind::SqObject eval(SQVM* vm, const char* src) {
  sqbind::compile_buffer(vm, src, int(strlen(src)), "bench");
  sq_pushroottable(vm);
  sq_call(vm, 1, SQTrue, SQTrue);
  sqbind::SqObject r(vm, -1);
  sq_pop(vm, 2);
  return r;
}

void script_passes() {
  SQVM* vm = sqbind::create_vm(1024);
  bind_hmapmask(vm);
  eval(vm, "::f <- function(x, z) { return x * 0.5 }; ::g <- function(x, z, v) { return v + 1 }; ::m <- HmapMask(0)");
  sqbind::SqObject f = eval(vm, "return f");
  double bare = best_seconds(3, [&] {
    sqbind::SqFunc<float> call(vm, f);
    float s = 0;
    for (int z = 0; z < MASK_SIDE; z++)
      for (int x = 0; x < MASK_SIDE; x++) s += call(x, z);
    benchmark_sink = s;
  });
  printf("%-34s %8.2f Mcells/s\n", "bare SqFunc<float> call (baseline)", double(MASK_CELLS) / bare / 1e6);
  report("constructor with fill function", best_seconds(3, [&] { eval(vm, "return HmapMask(f)"); }), bare);
  report("processAll", best_seconds(3, [&] { eval(vm, "m.processAll(g)"); }), bare);
  f.release();
  sqbind::close_vm(vm);
}

void skeleton_maps() {
  std::unique_ptr<BitMap> disc(BitMap::makeCircle(256, 256, 120));
  double slow = best_seconds(1, [&] { delete make_skeleton_map(disc.get(), 0.5f); });
  double fast = best_seconds(3, [&] { delete fast_skeleton_map(disc.get(), 0.5f); });
  double draws = best_seconds(3, [] {
    uint32_t s = 0;
    for (int i = 0; i < 8 * MASK_CELLS; i++) s += mask_draw();
    benchmark_sink = float(s);
  });
  printf("%-34s %8.2f Mcells/s\n", "make_skeleton_map (disc r 120)", double(MASK_CELLS) / slow / 1e6);
  printf("%-34s %8.2f Mcells/s  %6.1fx faster than make\n", "fast_skeleton_map", double(MASK_CELLS) / fast / 1e6, slow / fast);
  printf("%-34s %8.2f Mcells/s  fast costs %.2fx its draws\n", "8 RndGen draws per cell", double(MASK_CELLS) / draws / 1e6,
         fast / draws);
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  noise_generators();
  script_passes();
  skeleton_maps();
  return 0;
}
