// Adds, looks up and removes a million entities of one world state; the
// items_per_second column is the rate of each operation. Adding is measured with
// its class first in the class table and with 199 other classes before it.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../benchMain.h"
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

// Classes other than the benchmark's own, created before it so that finding its
// class has to pass them all; the argument is how many exist.
void make_classes(int n) {
  for (int i = 1; int(GameObjWorldState::numClasses.load()) < n; i++) {
    GameObj b;
    if (i & 1) b.compHealth = new Health;
    if (i & 2) b.compActor = new Actor;
    if (i & 4) b.compCastle = new Castle;
    if (i & 8) b.compFaction = new Faction;
    if (i & 16) b.compMapIcon = new MapIcon;
    if (i & 32) b.compMissile = new Missile;
    if (i & 64) b.compSensor = new Sensor;
    if (i & 128) b.compSteering = new Steering;
    GameObjWorldState::getClass(&b);
  }
}

void BM_AddMillion(benchmark::State& st) {
  make_classes(int(st.range(0)));
  GameObj b;
  b.compTransform = new Transform;
  b.compMoving = new Moving;
  b.compWeapon = new Weapon;
  if (st.range(0) > 1) b.compWorldPortalEffect = new WorldPortalEffect;  // a class after all the others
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
BENCHMARK(BM_AddMillion)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1)->Arg(200);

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

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
