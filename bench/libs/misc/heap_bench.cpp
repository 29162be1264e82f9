// An array doubling its block from 64 KiB to 32 MiB through the shared heap,
// filling each new half as it goes: the cost of growing a large block, and the
// page faults it takes (a growth that copies into fresh pages faults them all).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <vector>

#include "misc/qy_heap.h"

namespace {

long minor_faults() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return use.ru_minflt;
}

char* grown_array() {
  size_t size = 64 << 10;
  auto* p = static_cast<char*>(dlmalloc(size));
  memset(p, 1, size);
  while (size < (size_t(32) << 20)) {
    p = static_cast<char*>(dlrealloc(p, 2 * size));
    memset(p + size, 2, size);
    size *= 2;
  }
  return p;
}

// Each array freed at once: later growths find the freed mappings kept.
void BM_GrowLargeArrayRepeated(benchmark::State& state) {
  long before = minor_faults();
  for (auto _ : state) dlfree(grown_array());
  state.counters["faults"] = benchmark::Counter(double(minor_faults() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GrowLargeArrayRepeated)->Unit(benchmark::kMillisecond);

// Every array kept alive: each growth needs pages nothing has touched before.
void BM_GrowLargeArrayFresh(benchmark::State& state) {
  std::vector<char*> arrays;
  long before = minor_faults();
  for (auto _ : state) arrays.push_back(grown_array());
  state.counters["faults"] = benchmark::Counter(double(minor_faults() - before), benchmark::Counter::kAvgIterations);
  for (char* p : arrays) dlfree(p);
}
BENCHMARK(BM_GrowLargeArrayFresh)->Unit(benchmark::kMillisecond)->Iterations(6);

// A 20 MiB block of which the first MiB is used, grown to 40 MiB; every block
// kept alive, so none of them finds freed pages.
void BM_GrowSparseBlockFresh(benchmark::State& state) {
  std::vector<char*> blocks;
  long before = minor_faults();
  for (auto _ : state) {
    auto* p = static_cast<char*>(dlmalloc(size_t(20) << 20));
    memset(p, 1, size_t(1) << 20);
    blocks.push_back(static_cast<char*>(dlrealloc(p, size_t(40) << 20)));
  }
  state.counters["faults"] = benchmark::Counter(double(minor_faults() - before), benchmark::Counter::kAvgIterations);
  for (char* p : blocks) dlfree(p);
}
BENCHMARK(BM_GrowSparseBlockFresh)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
