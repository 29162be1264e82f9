// Samples per second of the noise functions that world generation calls per cell.
#include <benchmark/benchmark.h>

#include "../../benchMain.h"
#include "misc/qy_noise.h"

namespace {

// Built once, on the first call, and shared by every benchmark here. Each one calls this before
// its timed loop, so the setup cost stays out of the figures, and the fixed argument to init keeps
// runs comparable.
NoiseContext& context() {
  static NoiseContext ctx = [] {
    NoiseContext c;
    c.init(12345);
    return c;
  }();
  return ctx;
}

void BM_noise4(benchmark::State& state) {
  const NoiseContext& ctx = context();
  float x = 0.0f, sum = 0.0f;
  for (auto _ : state) {
    // All four coordinates follow x, so no two neighbouring samples repeat a point: x = 1 gives
    // (1, 0.7, 1.3, 4.5). Adding into sum, which is handed to DoNotOptimize after the loop, stops
    // the compiler from dropping the calls.
    sum += noise4(ctx, x, x * 0.7f, x * 1.3f, 5.5f - x);
    x += 0.01f;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_noise4);

void BM_tiled_noise2(benchmark::State& state) {
  const NoiseContext& ctx = context();
  float x = 0.0f, sum = 0.0f;
  for (auto _ : state) {
    sum += tiled_noise2(ctx, x, x * 0.37f, 64.0f);
    x += 0.01f;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_tiled_noise2);

void BM_noise1(benchmark::State& state) {
  const NoiseContext& ctx = context();
  float x = 0.0f, sum = 0.0f;
  for (auto _ : state) {
    sum += noise1(ctx, x);
    x += 0.01f;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_noise1);

void BM_voronoi_near4(benchmark::State& state) {
  const NoiseContext& ctx = context();
  float x = 0.0f, d2[4];
  for (auto _ : state) {
    tiled_voronoi_noise2_near4(ctx, x, x * 0.61f, 32, d2, nullptr, nullptr);
    // The results land in an array instead of a sum, so it is marked as used on every pass.
    benchmark::DoNotOptimize(d2);
    x += 0.01f;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_voronoi_near4);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
