// Adds, looks up and removes a million entities of one world state; the
// items_per_second column is the rate of each operation.
#include <benchmark/benchmark.h>

#include <vector>

#include "gen/gameobjWorldState.h"

namespace {

constexpr int kEntities = 1000000;

struct Filled {
  GameObjWorldState state{nullptr};
  std::vector<GameObjId> ids;

  Filled() {
    GameObj b;
    b.compTransform = new Transform;
    b.compMoving = new Moving;
    ids.reserve(kEntities);
    for (int i = 0; i < kEntities; i++) {
      b.id = 0;
      ids.push_back(state.add(&b).getId());
    }
  }
};

void BM_AddMillion(benchmark::State& st) {
  GameObj b;
  b.compTransform = new Transform;
  b.compMoving = new Moving;
  for (auto _ : st) {
    GameObjWorldState* state = new GameObjWorldState(nullptr);
    for (int i = 0; i < kEntities; i++) {
      b.id = 0;
      benchmark::DoNotOptimize(state->add(&b).row);
    }
    st.PauseTiming();  // tearing the state down is not adding
    delete state;
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * kEntities);
}
BENCHMARK(BM_AddMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LookupMillion(benchmark::State& st) {
  static Filled filled;
  for (auto _ : st) {
    for (GameObjId id : filled.ids) benchmark::DoNotOptimize(filled.state.getGameObj(id).getTransform());
  }
  st.SetItemsProcessed(st.iterations() * kEntities);
}
BENCHMARK(BM_LookupMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveMillion(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    Filled* filled = new Filled;
    st.ResumeTiming();
    for (GameObjId id : filled->ids) filled->state.remove(id);
    st.PauseTiming();
    delete filled;
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * kEntities);
}
BENCHMARK(BM_RemoveMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
