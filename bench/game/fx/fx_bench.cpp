// The effects step: ns per particle of the update task over 100,000 live
// particles and 4,000 trails, against the same four-lane integration over a
// plain array; and the generation of one 32-point lightning bolt.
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
