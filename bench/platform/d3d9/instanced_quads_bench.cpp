// 100,000 instanced quads a frame through the render layer on whatever GL the
// machine has (Mesa llvmpipe here): instance records streamed with DISCARD, one
// instanced indexed draw, present, and a wait on an event query so that each
// frame is counted only when it is finished. Prints frames per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "../../benchMain.h"
#include "benchDevice.h"

namespace {

const char quad_shader[] = R"(
float4 toClip : register(c0);
struct V { float4 pos : POSITION; float4 col : COLOR0; };
#ifdef VSH
V vsh(float2 corner : POSITION, float3 at : POSITION10, float4 col : COLOR10) {
  V o;
  o.pos = float4((at.xy + corner * at.z) * toClip.xy + toClip.zw, 0.5, 1);
  o.col = col;
  return o;
}
#endif
#ifdef PSH
float4 psh(V i) : COLOR0 { return i.col; }
#endif
)";

constexpr int kInstances = 100000;
constexpr UINT kWidth = 640, kHeight = 480;

// Sixteen bytes, laid out as stream 1 of the vertex declaration reads them: three floats at offset
// 0, then the colour at offset 12. Changing a field means changing the declaration and the shader
// inputs too.
struct Instance {
  float x, y, size;
  D3DCOLOR color;
};

struct Scene {
  BenchDevice bench;
  IDirect3DVertexBuffer9* quad = nullptr;
  IDirect3DVertexBuffer9* instances = nullptr;
  IDirect3DIndexBuffer9* indices = nullptr;
  IDirect3DQuery9* done = nullptr;

  bool open();
  void close();
  void frame(int n);
};

bool Scene::open() {
  if (!open_bench_device(bench, kWidth, kHeight, quad_shader)) return false;
  IDirect3DDevice9Ex* dev = bench.dev;
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 10},
      {1, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 10},
      D3DDECL_END(),
  };
  IDirect3DVertexDeclaration9* decl = nullptr;
  dev->CreateVertexDeclaration(elements, &decl);
  dev->SetVertexDeclaration(decl);
  // The device keeps its own reference to the declaration while it is set.
  decl->Release();
  dev->CreateVertexBuffer(32, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &quad, nullptr);
  dev->CreateVertexBuffer(kInstances * sizeof(Instance), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                          &instances, nullptr);
  dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr);
  dev->CreateQuery(D3DQUERYTYPE_EVENT, &done);
  void* data = nullptr;
  const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  quad->Lock(0, 0, &data, 0);
  memcpy(data, corners, sizeof corners);
  quad->Unlock();
  // The triangles share the edge from corner 1 to corner 2. With y pointing down both run
  // clockwise on screen, the winding that the default cull mode keeps.
  const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
  indices->Lock(0, 0, &data, 0);
  memcpy(data, idx, sizeof idx);
  indices->Unlock();
  // Scale in the first two numbers, offset in the last two, from pixels to clip space: x = 320
  // gives 320 * 2 / 640 - 1 = 0, and y = 480 gives -1, the bottom edge.
  float toClip[4] = {2.f / kWidth, -2.f / kHeight, -1.f, 1.f};
  dev->SetVertexShaderConstantF(0, toClip, 1);
  dev->SetStreamSource(0, quad, 0, 8);
  dev->SetStreamSource(1, instances, 0, sizeof(Instance));
  dev->SetIndices(indices);
  // Stream 0 is repeated for each instance while stream 1 moves on one record per instance. Set
  // once, this holds for the draws of all frames.
  dev->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | kInstances);
  dev->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
  return true;
}

void Scene::frame(int n) {
  IDirect3DDevice9Ex* dev = bench.dev;
  Instance* rec = nullptr;
  // DISCARD leaves the old contents undefined, so the loop has to write every record again.
  instances->Lock(0, 0, reinterpret_cast<void**>(&rec), D3DLOCK_DISCARD);
  for (int i = 0; i < kInstances; ++i) {
    // The first term scatters the quads by index, the second moves them a little each frame.
    // Positions stay within 32 to 608 across and 24 to 456 down, so a quad of size 3 never leaves
    // the target.
    float t = float(i) * 0.61803398f + float(n) * 0.01f;
    rec[i] = {float(kWidth) * (0.5f + 0.45f * std::sin(t * 1.3f)), float(kHeight) * (0.5f + 0.45f * std::cos(t)), 3.f,
              0xFF000000u | uint32_t(i * 2654435761u >> 8)};
  }
  instances->Unlock();
  dev->BeginScene();
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
  // Names a single quad, 4 vertices and 2 triangles; the stream frequencies multiply it by
  // kInstances.
  dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
  dev->EndScene();
  dev->PresentEx(nullptr, nullptr, nullptr, nullptr, 0);
  done->Issue(D3DISSUE_END);
  // S_FALSE means the event is still pending, and the flush flag pushes queued commands out so
  // that it can be reached. Any other result, an error included, ends the wait.
  while (done->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
  }
}

void Scene::close() {
  // Null for whatever a failed open did not reach. These go before the device that made them.
  for (IUnknown* u : {static_cast<IUnknown*>(done), static_cast<IUnknown*>(quad), static_cast<IUnknown*>(instances),
                      static_cast<IUnknown*>(indices)})
    if (u) u->Release();
  close_bench_device(bench);
}

void BM_InstancedQuads(benchmark::State& state) {
  Scene scene;
  if (!scene.open()) {
    state.SkipWithError("no GL 4.5 device");
    scene.close();
    return;
  }
  int n = 0;
  for (auto _ : state) scene.frame(n++);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["quads"] = kInstances;
  scene.close();
}
// Wall time, because drawing may run on threads other than the one calling.
BENCHMARK(BM_InstancedQuads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
