// The effects step: ns per particle of the update task over 100,000 live
// particles and 4,000 trails, against the same four-lane integration over a
// plain array of 64-byte records; the floor of the task's memory traffic with
// the records' sizes as they are; and the generation of one 32-point
// lightning bolt.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../benchMain.h"
#include "commonFx.h"
#include "fxParticles.h"
#include "lightning.h"
#include "misc/qy_noise.h"
#include "trailFx.h"

namespace {

constexpr int kParticles = 100000;

void fill_effects() {
  reset_common_fx();
  for (int i = 0; i < kParticles; i++) {
    __m128 p = _mm_setr_ps(float(i % 512), 10, float(i / 512), 1);
    auto add = i % 2 ? add_glow_particle : add_blend_particle;
    add(p, _mm_setr_ps(1, 2, 0, 0.5f), _mm_setr_ps(0, -9.8f, 0, 0), 1e9f, 0, 1, 0xFFFFFFFF, 0, 0, 32, 0, 1, nullptr,
        nullptr, nullptr);
  }
  for (int i = 0; i < kNumTrails; i++)
    for (int k = 0; k < kTrailPoints; k++) {
      __m128 p = _mm_setr_ps(float(i % 512), 5, float(k), 0);
      if (k == 0) add_trail_fx(p, _mm_setzero_ps(), _mm_setr_ps(0, 1, 0, 0), 1, 0, 0xFFFFFFFF);
      else add_trail_point(i, p, _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 1, 0, 0));
    }
}

void BM_UpdateCommonFx(benchmark::State& state) {
  fill_effects();
  for (auto _ : state) {
    UpdateCommonFxTask task(0.05f);
    benchmark::DoNotOptimize(task.process());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_UpdateCommonFx)->Unit(benchmark::kMillisecond);

// The particle part alone: both pools, as the task runs them.
void BM_ParticlePoolsUpdate(benchmark::State& state) {
  fill_effects();
  for (auto _ : state) {
    blend_particles.update(0.05f);
    glow_particles.update(0.05f);
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticlePoolsUpdate)->Unit(benchmark::kMillisecond);

struct PlainParticle {
  __m128 pos, vel, accel, prevPos;
};

void BM_PlainIntegration(benchmark::State& state) {
  PlainParticle init = {_mm_setzero_ps(), _mm_setr_ps(1, 2, 0, 0.5f), _mm_setr_ps(0, -9.8f, 0, 0), _mm_setzero_ps()};
  std::vector<PlainParticle> v(kParticles, init);
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  for (auto _ : state) {
    const float t = 0.05f;
    for (PlainParticle& p : v) {
      p.prevPos = p.pos;
      __m128 drag = _mm_shuffle_ps(p.vel, p.vel, _MM_SHUFFLE(3, 3, 3, 3));
      p.vel = p.vel + p.accel * t - (drag * t) * _mm_and_ps(p.vel, xyz);
      p.pos = p.pos + _mm_and_ps(p.vel, xyz) * t;
    }
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainIntegration)->Unit(benchmark::kMillisecond);

// The trail part alone: every alive trail, as the task runs them.
void BM_TrailsUpdate(benchmark::State& state) {
  fill_effects();
  for (auto _ : state) update_trails(0.05f);
  state.SetItemsProcessed(state.iterations() * kNumTrails * kTrailPoints);
}
BENCHMARK(BM_TrailsUpdate)->Unit(benchmark::kMillisecond);

// The floor of the task's memory traffic, for the ratio to the plain loop:
// that loop's integration over records of the particle's 128 bytes, with the
// age advanced too (the two cache lines the pools must read and write), then
// every point of the 4,000 full trails moved once over records of a trail
// point's size. No ageing branches, free list, ring or wrap shift.
struct alignas(16) WideParticle {
  PlainParticle p;
  float life, age, rest[14];
};
static_assert(sizeof(WideParticle) == sizeof(FxParticle));

struct PlainTrailPoint {
  __m128 pos, prevPos, side, vel;
  uint32_t colour;
};
static_assert(sizeof(PlainTrailPoint) == sizeof(TrailPoint));

void BM_TaskFloor(benchmark::State& state) {
  WideParticle particle = {};
  particle.p = {_mm_setzero_ps(), _mm_setr_ps(1, 2, 0, 0.5f), _mm_setr_ps(0, -9.8f, 0, 0), _mm_setzero_ps()};
  particle.life = 1e9f;
  std::vector<WideParticle> v(kParticles, particle);
  PlainTrailPoint point = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 1, 0, 0), 0};
  std::vector<PlainTrailPoint> points(kNumTrails * kTrailPoints, point);
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  for (auto _ : state) {
    const float t = 0.05f;
    for (WideParticle& w : v) {
      PlainParticle& p = w.p;
      w.age += t;
      p.prevPos = p.pos;
      __m128 drag = _mm_shuffle_ps(p.vel, p.vel, _MM_SHUFFLE(3, 3, 3, 3));
      p.vel = p.vel + p.accel * t - (drag * t) * _mm_and_ps(p.vel, xyz);
      p.pos = p.pos + _mm_and_ps(p.vel, xyz) * t;
    }
    for (PlainTrailPoint& pt : points) {
      pt.prevPos = pt.pos;
      pt.pos = pt.pos + pt.vel * t;
    }
    benchmark::DoNotOptimize(v.data());
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_TaskFloor)->Unit(benchmark::kMillisecond);

void BM_LightningGenerate(benchmark::State& state) {
  game_noise.init(3);
  reset_common_fx();
  for (auto _ : state) {
    add_lightning_fx(_mm_setzero_ps(), _mm_setr_ps(30, 5, 10, 0), _mm_setr_ps(10, 10, 0, 0), 0.5f, 4, 2, 1, 0xFFFFFFFF,
                     0, 32);
    if (lightning_bolts.num > 1000) reset_lightning_fx();
  }
}
BENCHMARK(BM_LightningGenerate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
