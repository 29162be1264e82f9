// Script heap and table throughput: items per second of small allocations and
// frees, and of table inserts and lookups by int and string keys.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "../../../benchMain.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"

namespace {

// Interleaved allocations and frees of 16 to 256 bytes with about 4096 blocks live.
void BM_HeapAllocFree(benchmark::State& state) {
  ZellVM* vm = ZellVM::create(nullptr);
  std::mt19937 rng(1);
  struct Block {
    void* p;
    uint32_t bytes;
  };
  // Empty slots: the first visit to each one frees a null pointer of zero bytes.
  std::vector<Block> live(4096, Block{nullptr, 0});
  std::vector<uint32_t> sizes(8192);
  // rng() % 241 is 0 to 240, hence 16 to 256 bytes. The fixed seed gives every run the same sizes.
  for (uint32_t& s : sizes) s = 16 + rng() % 241;
  size_t i = 0;
  for (auto _ : state) {
    Block& b = live[i & 4095];
    // The free needs the size the block was allocated with, so it comes before b.bytes is
    // replaced.
    vm->freeSmall(b.p, b.bytes);
    b.bytes = sizes[i & 8191];
    b.p = vm->allocSmall(b.bytes);
    benchmark::DoNotOptimize(b.p);
    // 7 shares no factor with 4096, so all the slots are visited before one repeats. By then i has
    // grown by 28672, which moves the size index by 4096, so a slot's new block takes another
    // entry of sizes.
    i += 7;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2);
  vm->destroy();
}
BENCHMARK(BM_HeapAllocFree);

void BM_TableSetGetInt(benchmark::State& state) {
  ZellVM* vm = ZellVM::create(nullptr);
  ZellTable* t = vm->newTable(0);
  const int keys = int(state.range(0));
  ZellDynamic out;
  int k = 0;
  for (auto _ : state) {
    ZellDynamic key = ZellDynamic::fromInt(k);
    // Inserts on the first round over the keys; after that the key is already in the table.
    t->newSlot(key, key);
    // Early lookups can miss: at k = 1 key 7 is not in yet. Later, as 7 is coprime to both table
    // sizes, every key is looked up.
    benchmark::DoNotOptimize(t->get(ZellDynamic::fromInt((k * 7) % keys), &out));
    if (++k == keys) k = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2);
  t->delRef();
  vm->destroy();
}
BENCHMARK(BM_TableSetGetInt)->Arg(64)->Arg(65536);

void BM_TableSetGetString(benchmark::State& state) {
  ZellVM* vm = ZellVM::create(nullptr);
  ZellTable* t = vm->newTable(0);
  // The strings are made before the loop, so the timing covers table work and not string creation.
  std::vector<ZellDynamic> keys;
  for (int i = 0; i < 1024; i++) {
    char name[32];
    snprintf(name, sizeof name, "param_%d", i);
    keys.push_back(ZellDynamic(name, vm));
  }
  ZellDynamic out;
  size_t k = 0;
  for (auto _ : state) {
    t->newSlot(keys[k & 1023], keys[k & 1023]);
    benchmark::DoNotOptimize(t->get(keys[(k * 7) & 1023], &out));
    k++;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2);
  // The last value read and the keys hold strings of this VM, so they are let go before it is
  // destroyed.
  out = ZellDynamic();
  keys.clear();
  t->delRef();
  vm->destroy();
}
BENCHMARK(BM_TableSetGetString);

// A table built and released whole: insertion with growth, then the release.
void BM_TableBuildRelease(benchmark::State& state) {
  ZellVM* vm = ZellVM::create(nullptr);
  for (auto _ : state) {
    // Starts at size 0 each time, so growth is part of the measured cost.
    ZellTable* t = vm->newTable(0);
    for (int k = 0; k < 1000; k++) t->newSlot(ZellDynamic::fromInt(k), ZellDynamic::fromFloat(float(k)));
    t->delRef();
  }
  // Items are the inserts alone, so each one's figure carries its share of the release.
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
  vm->destroy();
}
BENCHMARK(BM_TableBuildRelease);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
