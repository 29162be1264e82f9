// DynArray::push against std::vector, small-block dlmalloc/dlfree against glibc
// malloc. Compare the pairs' times for the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cont/qy_dynArray.h"
#include "misc/qy_time.h"

namespace {

void BM_DynArrayPush(benchmark::State& state) {
  for (auto _ : state) {
    DynArray<int> a;
    for (int i = 0; i < state.range(0); i++) a.push(i);
    benchmark::DoNotOptimize(a.data);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DynArrayPush)->Arg(1000)->Arg(100000);

void BM_StdVectorPush(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int> a;
    for (int i = 0; i < state.range(0); i++) a.push_back(i);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdVectorPush)->Arg(1000)->Arg(100000);

// A window of live blocks of mixed small sizes, freed in allocation order.
template <void* (*Alloc)(size_t), void (*Free)(void*)>
void small_blocks(benchmark::State& state) {
  constexpr int kLive = 256;
  void* live[kLive] = {};
  size_t i = 0;
  for (auto _ : state) {
    int slot = int(i % kLive);
    Free(live[slot]);
    live[slot] = Alloc(16 + (i * 37) % 240);
    benchmark::DoNotOptimize(live[slot]);
    i++;
  }
  for (void* p : live) Free(p);
  state.SetItemsProcessed(state.iterations());
  state.counters["threads"] = state.threads();
}
void BM_Dlmalloc(benchmark::State& s) { small_blocks<dlmalloc, dlfree>(s); }
void BM_GlibcMalloc(benchmark::State& s) { small_blocks<malloc, free>(s); }
BENCHMARK(BM_Dlmalloc)->Threads(1)->Threads(2);
BENCHMARK(BM_GlibcMalloc)->Threads(1)->Threads(2);

// Console output plus the engine/reference ratio of each pair (below 1: ours is faster).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    const char* pairs[][2] = {{"BM_DynArrayPush/1000", "BM_StdVectorPush/1000"},
                              {"BM_DynArrayPush/100000", "BM_StdVectorPush/100000"},
                              {"BM_Dlmalloc/threads:1", "BM_GlibcMalloc/threads:1"},
                              {"BM_Dlmalloc/threads:2", "BM_GlibcMalloc/threads:2"}};
    for (auto& p : pairs) {
      auto a = times.find(p[0]), b = times.find(p[1]);
      if (a != times.end() && b != times.end()) printf("ratio %-24s / %-26s = %.2f\n", p[0], p[1], a->second / b->second);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  init_timer();  // as the game does first: log lines are stamped with the time since
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
}
