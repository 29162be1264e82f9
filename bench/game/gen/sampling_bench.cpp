// Per-call costs of the terrain sampling and the steering operations the game
// logic calls for every creature: get_land_height (goal: under 10 ns),
// mapObstacleObj with a 32-ball collider and getSteeringDir. The Time column is
// ns per call.
#include <benchmark/benchmark.h>

#include "../../benchMain.h"
#include "gen/gameobjWorldState.h"
#include "terrainBlock.h"
#include "terrainSample.h"

namespace {

void BM_GetLandHeight(benchmark::State& st) {
  TerrainBlock block;
  for (int i = 0; i < HMAP_CELLS; i++) HeightmapData::hmap[i] = float(i % 97);
  float x = 0.3f, z = 0.7f;
  for (auto _ : st) {
    benchmark::DoNotOptimize(get_land_height(x, z));
    x += 1.37f;
    z += 0.71f;
    if (x > 512) x -= 512;
    if (z > 512) z -= 512;
  }
}
BENCHMARK(BM_GetLandHeight);

void BM_MapObstacleObj(benchmark::State& st) {
  GameObjWorldState state(nullptr);
  auto* collider = new BallCollider;
  for (int i = 0; i < 32; i++) collider->balls.push(make_vec4(float(i % 4), float(i / 4) * 0.5f, float(i % 3), 0.5f));
  GameObj b;
  b.compTransform = new Transform;
  b.compTransform->pos = make_vec4(5, 0, 3, 1);
  b.compRigidCollider = new RigidCollider;
  b.compRigidCollider->collider = collider;
  GameObj_Stored obstacle = state.add(&b);
  Steering steering;
  for (auto _ : st) {
    steering.mapObstacleObj(obstacle, make_vec4(0, 0, 0, 1));
    benchmark::DoNotOptimize(steering.obstacleMap[0]);
  }
}
BENCHMARK(BM_MapObstacleObj);

void BM_GetSteeringDir(benchmark::State& st) {
  Steering steering;
  for (int i = 0; i < 16; i++) steering.steeringMap[i] = float(i * 7 % 5);
  for (auto _ : st) {
    benchmark::DoNotOptimize(steering.getSteeringDir());
    steering.steeringMap[3] += 0.001f;
  }
}
BENCHMARK(BM_GetSteeringDir);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
