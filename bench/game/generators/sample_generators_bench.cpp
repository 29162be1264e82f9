// The shipped sample generators: each one's compile time with its source
// size (the sample and the modules it imports), its run (main alone), and for
// the samples without per-point script functions the run of a C++ twin making
// the same native calls in the same order (checked to publish the same cloud).
// Then every variant the sample world grows, started at once, timed on one
// task thread and on all of them (child processes of this program).
#include <physfs.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "generatorNatives.h"
#include "generatorRandom.h"
#include "generatorTask.h"
#include "generatorTasks.h"
#include "mtask/multiTask.h"
#include "pcloud.h"
#include "sdfCombiners.h"
#include "sdfPrimitives.h"
#include "squirrel/sqbind.h"
#include "transformSDF.h"
#include "voxelGrowth.h"
#include "zell/compileScript.h"
#include "zell/nativeSignature.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"
#include "zell/symbols.h"

// What the program's scene and renderers provide; nothing here draws.
void show_progress(const char*, float) {}
void rebuild_pcloud_models(PointCloud*) {}
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

__m128 v4(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }

ZellTable* table_of(ZellVM* vm, std::initializer_list<std::pair<const char*, float>> floats, const char* name = nullptr) {
  ZellTable* t = vm->newTable(4);
  t->addRef();
  for (auto [key, value] : floats) t->newSlot(ZellDynamic(key, vm), ZellDynamic::fromFloat(value));
  if (name) t->newSlot(ZellDynamic("name", vm), ZellDynamic(name, vm));
  return t;
}

// blob.zell in C++, its draws in the script's order.
void blob_twin(ZellVM* vm, const char* name) {
  const float size = 1.0f;
  ZellTable* grow = table_of(vm, {{"gdist", 0.15f * size}});
  ZellTable* noise = table_of(vm, {{"factor", 0.5f}});
  auto* g = new VoxelGrowth(0.04f * size);
  const __m128 centre = v4(0, size, 0, 1);
  g->addSphere(centre, 0.5f * size, grow);
  for (int i = 0; i < 4; i++) {
    const float x = rndf(vm, -0.5f, 0.5f) * size, y = size + rndf(vm, -0.4f, 0.4f) * size;
    const float z = rndf(vm, -0.5f, 0.5f) * size;
    g->addCapsule(centre, v4(x, y, z, 1), (0.2f + frnd(vm) * 0.15f) * size, grow);
  }
  g->grow(-1.0f, 0.5f);
  const float ox = frnd(vm), oy = frnd(vm), oz = frnd(vm);
  g->paintNoise(vm, v4(ox, oy, oz, 0), v4(0, 0, 0, 1), v4(3, 3, 3, 1), 3, noise);
  g->smoothNormals(0.5f);
  g->setVoxelPCloud(name);
  delete g;
  grow->delRef();
  noise->delRef();
}

// rock.zell in C++.
void rock_twin(ZellVM* vm, const char* name) {
  const float size = 1.0f;
  ZellTable* params = table_of(vm, {}, name);
  ZellTable* noise = table_of(vm, {{"factor", 0.4f}});
  const float n1x = rndf(vm, -0.3f, 0.3f), p1y = rndf(vm, 0.4f, 0.7f) * size;
  const float n2y = rndf(vm, -0.3f, 0.3f), p2x = rndf(vm, 0.5f, 0.8f) * size;
  GenericSDF* cuts[] = {new SphereSDF(v4(0, 0, 0, 1), size),
                        new PlaneSDF(PlaneSDF::fromNormalAndPoint(v4(n1x, -1, 0, 0), v4(0, p1y, 0, 0))),
                        new PlaneSDF(PlaneSDF::fromNormalAndPoint(v4(-1, n2y, 0, 0), v4(p2x, 0, 0, 0)))};
  CutSDF* body = make_array_sdf<CutSDF>(cuts, 3);
  auto* capsule = new CapsuleSDF(v4(-2 * size, 0, 0, 1), v4(2 * size, 0, 0, 1), 0.8f * size);
  auto* trim = new TransformSDF(capsule, v4(0, 0.1f * size, 0, 1), v4(0, 0, 0.2f, 0.98f), v4(1, 1.3f, 1, 1));
  GenericSDF* parts[] = {body, trim};
  IntersectSDF* shape = make_array_sdf<IntersectSDF>(parts, 2);
  auto* g = new VoxelGrowth(0.04f * size);
  g->addSDF(shape, params);
  const float ox = frnd(vm), oy = frnd(vm), oz = frnd(vm);
  g->paintNoise(vm, v4(ox, oy, oz, 0), v4(0, 0, 0, 1), v4(2, 2, 2, 1), 4, noise);
  g->smoothNormals(0.5f);
  g->setPCloud(name, params);
  delete g;
  for (GenericSDF* s : {cuts[0], cuts[1], cuts[2], static_cast<GenericSDF*>(capsule), static_cast<GenericSDF*>(body),
                        static_cast<GenericSDF*>(trim), static_cast<GenericSDF*>(shape)})
    s->delRef();
  params->delRef();
  noise->delRef();
}

std::string cloud_bytes(const char* name) {
  std::lock_guard lock(pcloud_registry_mutex);
  for (PointCloud* c : pcloud_registry)
    if (strcmp(c->name.ptr(), name) == 0) return std::string(reinterpret_cast<const char*>(c->data.data), size_t(c->data.num));
  return {};
}

void seed(GeneratorRandom& r) {
  r = GeneratorRandom();
  r.wseed = r.seed = 1;
  r.noise.init(uint64_t(1) << 32 | 1);
}

struct Sample {
  const char* name;
  void (*twin)(ZellVM*, const char*);
};

void bench_sample(const Sample& s) {
  const std::string file = std::string("pcgen/") + s.name + ".zell";
  const int compiles = 10;
  std::unique_ptr<ZellCode> code;
  int64_t bytes = 0;
  auto t0 = Clock::now();
  for (int i = 0; i < compiles; i++) {
    ZellSymbols symbols([](int level, const char* text) {
      if (level > 1) fprintf(stderr, "%s\n", text);
    });
    symbols.addSourceFile(file.c_str());
    declare_generator_natives(symbols, false);
    code.reset(compile_script(&symbols));
    if (!code) return;
    bytes = 0;
    for (int m = 1; m < symbols.modules.count(); m++) bytes += symbols.module(m).textLength;
  }
  const double compileMs = ms_since(t0) / compiles;
  auto main_fn = ZellEntry<void(ZellVM*, ZellTable*)>::of(code->findFunction("main"));
  GeneratorRandom random;
  const std::string scriptCloud = std::string("bench_") + s.name, twinCloud = scriptCloud + "_twin";
  double script = 1e30, twin = 1e30;
  for (int run = 0; run < 5; run++) {
    ZellVM* vm = code->createVM();
    vm->user = &random;
    ZellTable* params = table_of(vm, {}, scriptCloud.c_str());
    seed(random);
    t0 = Clock::now();
    main_fn(vm, params);
    script = std::min(script, ms_since(t0));
    params->delRef();
    if (s.twin) {
      seed(random);
      t0 = Clock::now();
      s.twin(vm, twinCloud.c_str());
      twin = std::min(twin, ms_since(t0));
    }
    vm->destroy();
  }
  printf("%-9s compile %6.2f ms for %5lld bytes (goal <= 30 ms); run %7.2f ms", s.name, compileMs,
         static_cast<long long>(bytes), script);
  if (s.twin) {
    const bool same = cloud_bytes(scriptCloud.c_str()) == cloud_bytes(twinCloud.c_str());
    printf("; C++ twin %7.2f ms, ratio %.2f (goal <= 1.5)%s", twin, script / twin, same ? "" : " CLOUDS DIFFER");
  } else {
    printf("; no C++ twin (per-point script functions)");
  }
  printf("\n");
}

// Every variant the sample world grows (gen/grown.nut), at once, with the world's waits.
const char* const GROWN = R"(
  local ids = []
  foreach (kind in [["tree", 2.0], ["rock", 1.0], ["blob", 0.5], ["ornament", 0.7]])
    for (local v = 0; v < 3; v++)
      ids.append(add_generator_task("pcgen/" + kind[0], { wseed = 77, seed = v + 1, size = kind[1], name = kind[0] + v }))
  wait_for_generators(ids)
  remove_finished_generator_tasks()
)";

int grown_world() {
  init_multi_task(8);
  SQVM* vm = sqbind::create_vm(1024);
  bind_generators(vm);
  if (!sqbind::compile_buffer(vm, GROWN, int(strlen(GROWN)), "grown")) return 1;
  double best = 1e30;
  for (int round = 0; round < 3; round++) {
    auto t0 = Clock::now();
    sq_push(vm, -1);  // the compiled closure, kept for the next round
    sq_pushroottable(vm);
    if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue))) return 2;
    sq_pop(vm, 1);
    best = std::min(best, ms_since(t0));
  }
  printf("sample world's 12 generator runs at once: %.1f ms on %d worker threads and the waiting thread\n", best,
         task_worker_count.load());
  close_multi_task();
  free_generator_tasks();
  sqbind::close_vm(vm);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  PHYSFS_init(nullptr);
  PHYSFS_mount(DATA_DIR, nullptr, 1);
  if (argc > 1 && strcmp(argv[1], "grown") == 0) return grown_world();
  for (const Sample& s : {Sample{"blob", &blob_twin}, Sample{"rock", &rock_twin}, Sample{"tree", nullptr},
                          Sample{"ornament", nullptr}})
    bench_sample(s);
  fflush(stdout);
  for (const char* threads : {"1", "8"}) {
    std::string cmd = std::string("QY_TASK_THREADS=") + threads + " " + argv[0] + " grown 2>/dev/null";
    if (system(cmd.c_str()) != 0) printf("grown world run with %s threads failed\n", threads);
  }
  free_all_pclouds();
  PHYSFS_deinit();
  return 0;
}
