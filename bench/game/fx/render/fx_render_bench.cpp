// The effects' drawing: the calling thread's CPU for 100,000 particle records
// against a memcpy of their bytes (the 40-byte records', 4 MB), and a whole
// effects frame at 1280 x 720 (20,000 particles, 500 trails, 50 bolts) with
// OIT and in low mode, its CPU time and its wall time until the GPU is done.
// The records and the memcpy are each timed in the same two cache states:
// argument 0 back to back (the memcpy's 8 MB then stay cached, the particles'
// 12.8 MB hardly), argument 1 right after the caches are flushed, as a frame
// finds them. Two floors beside them: reading every cache line of the
// particles, and copying only the fields a record reads.
#include <benchmark/benchmark.h>
#include <physfs.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "../../../benchMain.h"
#include "appSettings.h"
#include "commonFx.h"
#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_tables.h"
#include "dynVB.h"
#include "fxParticles.h"
#include "lightning.h"
#include "misc/qy_paths.h"
#include "mtask/multiTask.h"
#include "postfx.h"
#include "sceneView.h"
#include "trailFx.h"
#include "window.h"

// Outside this file: SDL's math header clashes with the engine's.
SDL_Window* open_bench_window(int width, int height);
void close_bench_window(SDL_Window* w);

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// A hidden window and device over the program folder, shader caches in a scratch folder.
struct Device {
  SDL_Window* window = nullptr;
  Device() {
    char tmpl[] = "/tmp/fx_bench_XXXXXX";
    std::string dir = std::string(mkdtemp(tmpl)) + "/";
    mkdir((dir + "cache").c_str(), 0755);
    snprintf(app_path, sizeof app_path, "%s", dir.c_str());
    PHYSFS_init(nullptr);
    PHYSFS_mount(dir.c_str(), nullptr, 1);
    PHYSFS_mount(PROGRAM_DIR, nullptr, 1);
    main_thread_id = std::this_thread::get_id();
    window = open_bench_window(kWidth, kHeight);
    app_hwnd = window;
    if (!window || !init_d3d(window, kWidth, kHeight)) abort();
    init_common_vb_writer(4, 0x40000);
  }
  ~Device() {
    close_common_vb_writer();
    close_d3d();
    close_bench_window(window);
    PHYSFS_deinit();
  }
};

void look_from(float x, float y, float z) {
  cur_view_itm = Matrix44(make_vec4(1, 0, 0, 0), make_vec4(0, 1, 0, 0), make_vec4(0, 0, 1, 0), make_vec4(x, y, z, 1));
  cur_view_tm = cur_view_itm.inverse();
  float ys = 1.3f, xs = ys * float(kHeight) / float(kWidth);
  cur_proj_tm = Matrix44(make_vec4(xs, 0, 0, 0), make_vec4(0, ys, 0, 0), make_vec4(0, 0, 1, 1), make_vec4(0, 0, -0.1f, 0));
  cur_glob_tm = cur_view_tm * cur_proj_tm;
  set_vs_consts(0, reinterpret_cast<const float*>(&cur_glob_tm), 4);
  set_vs_consts(4, reinterpret_cast<const float*>(&cur_view_itm), 4);
  __m128 depth = make_vec4(0, 0, 1.0f / 1024, -z / 1024);
  set_vs_consts(9, reinterpret_cast<const float*>(&depth), 1);
}

void add_particles(int n) {
  for (int i = 0; i < n; i++) {
    __m128 p = make_vec4(80 + float(i % 40), 90 + float(i / 40 % 20), 120 + float(i % 7), 1);
    auto add = i % 2 ? add_glow_particle : add_blend_particle;
    add(p, make_vec4(0, 0.1f, 0, 0), _mm_setzero_ps(), 1e9f, 0, 0.5f, 0x80FFC080, 64, 64, 64, 0, 1, nullptr, nullptr,
        nullptr);
  }
}

void count_only(int, int) {}

// Written over, larger than the last-level cache: what the rest of a frame
// does to the caches before the effects are drawn.
void flush_caches() {
  static std::vector<uint8_t> scratch(size_t(64) << 20);
  memset(scratch.data(), scratch[scratch.size() / 2] + 1, scratch.size());
}

// Records only: the writer's draw callback does nothing.
void BM_ParticleRecords(benchmark::State& state) {
  Device device;
  look_from(100, 100, 100);
  reset_common_fx();
  add_particles(100000);
  const bool flushed = state.range(0);
  for (auto _ : state) {
    if (flushed) {
      state.PauseTiming();
      flush_caches();
      state.ResumeTiming();
    }
    common_vb_writer.start(count_only, 0, 1, int(sizeof(FxParticleInstance)));
    glow_particles.render(0.01f, 0.5f);
    blend_particles.render(0.01f, 0.5f);
    common_vb_writer.flush(true);
  }
  reset_common_fx();
}
BENCHMARK(BM_ParticleRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the platform layer adds to the records: the same buffers of the writer
// locked, uploaded at unlock and cycled, with nothing written into them.
void BM_WriterUploadOnly(benchmark::State& state) {
  Device device;
  const int per = common_vb_writer.vbSize / int(sizeof(FxParticleInstance));
  for (auto _ : state) {
    common_vb_writer.start(count_only, 0, 1, int(sizeof(FxParticleInstance)));
    for (int left = 100000; left > 0; left -= per) {
      int n = left < per ? left : per;
      common_vb_writer.commit(n * int(sizeof(FxParticleInstance)), n);
      if (left > per) common_vb_writer.flush(false);
    }
    common_vb_writer.flush(true);
  }
}
BENCHMARK(BM_WriterUploadOnly)->Unit(benchmark::kMillisecond);

void BM_ParticleBytesMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(100000 * sizeof(FxParticleInstance), 1), to(from.size());
  const bool flushed = state.range(0);
  for (auto _ : state) {
    if (flushed) {
      state.PauseTiming();
      flush_caches();
      state.ResumeTiming();
    }
    memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ParticleBytesMemcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor of the records' memory traffic: every cache line of the
// particles read (one load each, summed on four chains so the adds never
// hold the loads up) and 40 bytes written per particle, in the same two cache
// states as the records. Summing every word on one chain, as this once did,
// timed the adds (one per 16 bytes, each waiting for the last), not the reads.
void BM_ParticleSourceBytesRead(benchmark::State& state) {
  std::vector<uint64_t> from(100000 * sizeof(FxParticle) / 8, 1);
  std::vector<uint8_t> to(100000 * sizeof(FxParticleInstance));
  const bool flushed = state.range(0);
  for (auto _ : state) {
    if (flushed) {
      state.PauseTiming();
      flush_caches();
      state.ResumeTiming();
    }
    uint64_t sum[4] = {};
    for (size_t i = 0; i < from.size(); i += 32)
      for (size_t k = 0; k < 4; k++) sum[k] += from[i + 8 * k];
    memset(to.data(), int(sum[0] + sum[1] + sum[2] + sum[3]), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ParticleSourceBytesRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor of the records themselves: from the same particles, only the
// fields a record reads (both positions, life and age, the size-to-roll run,
// the ramp pointers) copied into 40-byte records in plain memory, with no
// interpolation, ramps, visibility test or writer; same two cache states.
void copy_record_fields(const ParticlePool& pool, FxParticleInstance*& out, uintptr_t& anims) {
  for (const FxParticle& p : pool.items) {
    _mm_storeu_ps(&out->x, p.pos + p.prevPos);
    _mm_storeu_ps(&out->roll, _mm_loadu_ps(&p.size));
    const __m128 cellRoll = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&p.halfCell)));
    _mm_storel_pi(reinterpret_cast<__m64*>(&out->halfU), cellRoll);
    out->size = p.life + p.age;
    anims |= uintptr_t(p.colorAnim) | uintptr_t(p.sizeAnim) | uintptr_t(p.rollAnim);
    ++out;
  }
}

void BM_ParticleFieldsCopy(benchmark::State& state) {
  reset_common_fx();
  add_particles(100000);
  std::vector<FxParticleInstance> to(100000);
  const bool flushed = state.range(0);
  for (auto _ : state) {
    if (flushed) {
      state.PauseTiming();
      flush_caches();
      state.ResumeTiming();
    }
    FxParticleInstance* out = to.data();
    uintptr_t anims = 0;
    copy_record_fields(glow_particles, out, anims);
    copy_record_fields(blend_particles, out, anims);
    benchmark::DoNotOptimize(anims);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  reset_common_fx();
}
BENCHMARK(BM_ParticleFieldsCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The effects of one frame, drawn and waited for; argument 1 is OIT, 0 low mode.
void BM_EffectsFrame(benchmark::State& state) {
  Device device;
  gfx_quality = int(state.range(0));
  init_common_fx();
  Texture* depth = create_screen_render_target();
  scene_color_tex = create_screen_render_target();
  postfx_screen_tex[0] = create_screen_render_target();
  add_particles(20000);
  for (int t = 0; t < 500; t++) {
    int id = add_trail_fx(make_vec4(70 + float(t % 60), 95, 115 + float(t / 60), 1), _mm_setzero_ps(),
                          make_vec4(0, 0.1f, 0, 0), 0.2f, 0, 0xFFFFFFFF);
    for (int k = 1; k < kTrailPoints; k++)
      add_trail_point(id, make_vec4(70 + float(t % 60), 95 + 0.3f * float(k), 115 + float(t / 60), 1),
                      _mm_setzero_ps(), make_vec4(0, 0.1f, 0, 0));
  }
  for (int b = 0; b < 50; b++)
    add_lightning_fx(make_vec4(80 + float(b), 110, 125, 1), make_vec4(82 + float(b), 85, 125, 1),
                     make_vec4(0, -1, 0, 0), 0.2f, 0.5f, 1, 10, 0xFFC0D0FF, 0, 32);
  for (auto _ : state) {
    look_from(100, 100, 100);
    set_render_target(scene_color_tex, 0, true);
    clear_view(0xFF204080);
    render_common_solid_fx(0.01f, 0.5f);
    set_texture(8, depth);
    render_common_fx(0.01f, 0.5f);
    flush_gpu();
  }
  state.counters["oit"] = common_fx_oit;
  reset_common_fx();
  for (Texture* t : {depth, scene_color_tex, postfx_screen_tex[0]}) release_texture(t);
  close_common_fx();
}
BENCHMARK(BM_EffectsFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
