// What a render-target switch costs the calling thread: a "frame" of eight
// full-target passes at 1280 x 720 (one quad each, sampling the target before),
// either each into another target than the last or all into one, then a wait
// on an event query. "submit_us" is the calling thread's CPU time per pass up
// to the wait (the rasterizer's threads and the spinning wait apart); the
// difference of the two is what a switch costs the thread that draws.
#include <benchmark/benchmark.h>

#include <time.h>

#include "../../benchMain.h"
#include "benchDevice.h"

namespace {

const char pass_shader[] = R"(
sampler2D src : register(s0);
float4 toUv : register(c16);
struct V { float4 pos : POSITION; float2 uv : TEXCOORD0; };
#ifdef VSH
V vsh(float3 p : POSITION) {
  V o;
  o.pos = float4(p, 1);
  o.uv = p.xy * toUv.xy + toUv.zw;
  return o;
}
#endif
#ifdef PSH
float4 psh(V i) : COLOR0 { return tex2D(src, i.uv) * 0.5 + float4(0.25, 0.125, 0.0625, 0.5); }
#endif
)";

constexpr UINT kWidth = 1280, kHeight = 720;
constexpr int kTargets = 4, kPasses = 8;

struct Passes {
  BenchDevice bench;
  IDirect3DTexture9* tex[kTargets] = {};
  IDirect3DSurface9* surf[kTargets] = {};
  IDirect3DQuery9* done = nullptr;

  bool open();
  void close();
  double frame(bool switching);  // the calling thread's CPU seconds before the wait
};

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool Passes::open() {
  if (!open_bench_device(bench, kWidth, kHeight, pass_shader)) return false;
  IDirect3DDevice9Ex* dev = bench.dev;
  for (int i = 0; i < kTargets; ++i) {
    if (dev->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex[i],
                           nullptr) != D3D_OK)
      return false;
    tex[i]->GetSurfaceLevel(0, &surf[i]);
  }
  const float toUv[4] = {0.5f, -0.5f, 0.5f + 0.5f / kWidth, 0.5f + 0.5f / kHeight};
  dev->SetVertexShaderConstantF(16, toUv, 1);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetFVF(D3DFVF_XYZ);
  return dev->CreateQuery(D3DQUERYTYPE_EVENT, &done) == D3D_OK;
}

double Passes::frame(bool switching) {
  IDirect3DDevice9Ex* dev = bench.dev;
  static const float quad[4][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}};
  double start = thread_seconds();
  dev->BeginScene();
  for (int i = 0; i < kPasses; ++i) {
    int target = switching ? i % kTargets : 0;
    dev->SetRenderTarget(0, surf[target]);
    dev->SetTexture(0, tex[switching ? (i + kTargets - 1) % kTargets : 1]);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12);
  }
  dev->EndScene();
  done->Issue(D3DISSUE_END);
  double submit = thread_seconds() - start;
  while (done->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
  }
  return submit;
}

void Passes::close() {
  if (bench.dev) bench.dev->SetTexture(0, nullptr);
  for (int i = 0; i < kTargets; ++i) {
    if (surf[i]) surf[i]->Release();
    if (tex[i]) tex[i]->Release();
  }
  if (done) done->Release();
  close_bench_device(bench);
}

void run(benchmark::State& state, bool switching) {
  Passes passes;
  if (!passes.open()) {
    state.SkipWithError("no GL 4.5 device");
    passes.close();
    return;
  }
  double submit = 0;
  for (auto _ : state) submit += passes.frame(switching);
  state.counters["submit_us"] = submit * 1e6 / double(state.iterations() * kPasses);
  passes.close();
}

void BM_PassesSwitchingTargets(benchmark::State& state) { run(state, true); }
void BM_PassesIntoOneTarget(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_PassesSwitchingTargets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_PassesIntoOneTarget)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
