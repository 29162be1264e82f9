// A generator script against its C++ twin: the compile time of the script
// with its source size, and the time of its main (a rock: a sphere cut by
// planes and intersected with a transformed capsule, voxelised and painted by
// a per-voxel closure count) against C++ making the same native calls with
// a closure whose code is C++.
#include <physfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bindGeneratorClasses.h"
#include "generatorRandom.h"
#include "misc/qy_time.h"
#include "pcloud.h"
#include "sdfCombiners.h"
#include "sdfPrimitives.h"
#include "transformSDF.h"
#include "voxelGrowth.h"
#include "voxelizeSdf.h"
#include "zell/compileScript.h"
#include "zell/nativeSignature.h"
#include "zell/runtime/zellClosure.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellVM.h"
#include "zell/symbols.h"
#include "zellClassBinder.h"

namespace {

// Both the script's run and the C++ twin's bump this through count_voxel; main zeroes it before
// each of the two, so the totals it copies out can be compared.
int voxels_seen = 0;
void count_voxel(__m128) { voxels_seen++; }
// Overwritten rather than added to, so unlike voxels_seen it needs no reset between runs.
int points_made = 0;
void keep_points(int n) { points_made = n; }

const char* const ROCK = R"(
function rock(float size, table paint) {
  GenericSDF body = CutSDF(SphereSDF(vec4f(0.0, 0.0, 0.0, 1.0), size),
                           PlaneSDF(vec4f(0.0, 1.0, 0.0, 0.0), vec4f(0.0, 0.6, 0.0, 0.0)),
                           PlaneSDF(vec4f(1.0, 0.2, 0.0, 0.0), vec4f(0.7, 0.0, 0.0, 0.0)))
  GenericSDF shape = IntersectSDF(body, TransformSDF(CapsuleSDF(vec4f(-2.0, 0.0, 0.0, 1.0), vec4f(2.0, 0.0, 0.0, 1.0), 0.8),
                                                     vec4f(0.0, 0.1, 0.0, 1.0), vec4f(0.0, 0.0, 0.2, 0.98), vec4f(1.0, 1.3, 1.0, 1.0)))
  VoxelGrowth g = VoxelGrowth(0.02)
  g.addSDF(shape, paint)
  g.smoothNormals(0.5)
  voxelize_sdf(shape, 0.1, 0.0, function(vec4f p) { count_voxel(p) })
  keep_points(g.numPoints())
}
function main(table p) { rock(1.0, p) }
)";

// Makes the native calls of the script's rock in the same order and with the same numbers, so the
// time difference is the script's own cost. The null paint matches the null table that main passes
// to the script.
void rock_twin(ZellVM* vm, ZellClosure* callback) {
  GenericSDF* cuts[] = {new SphereSDF(_mm_setr_ps(0, 0, 0, 1), 1.0f),
                        new PlaneSDF(PlaneSDF::fromNormalAndPoint(_mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 0.6f, 0, 0))),
                        new PlaneSDF(PlaneSDF::fromNormalAndPoint(_mm_setr_ps(1, 0.2f, 0, 0), _mm_setr_ps(0.7f, 0, 0, 0)))};
  // The order of cuts follows the script's CutSDF arguments, sphere first and then the planes; the
  // count must match the array's length.
  CutSDF* body = make_array_sdf<CutSDF>(cuts, 3);
  auto* capsule = new CapsuleSDF(_mm_setr_ps(-2, 0, 0, 1), _mm_setr_ps(2, 0, 0, 1), 0.8f);
  auto* xf = new TransformSDF(capsule, _mm_setr_ps(0, 0.1f, 0, 1), _mm_setr_ps(0, 0, 0.2f, 0.98f), _mm_setr_ps(1, 1.3f, 1, 1));
  GenericSDF* parts[] = {body, xf};
  IntersectSDF* shape = make_array_sdf<IntersectSDF>(parts, 2);
  // Drops the references held by this function. The shapes are still needed through shape below,
  // so this relies on the combiners and the transform holding references of their own.
  for (GenericSDF* s : cuts) s->delRef();
  capsule->delRef();
  body->delRef();
  xf->delRef();
  auto* g = new VoxelGrowth(0.02f);
  g->addSDF(shape, nullptr);
  g->smoothNormals(0.5f);
  voxelize_sdf(vm, shape, 0.1f, 0.0f, callback);
  keep_points(g->numPoints());
  delete g;
  shape->delRef();
}

// The closure itself comes first in the call, ahead of the script-visible argument; it is unused
// because nothing is captured.
void twin_voxel(ZellClosure*, __m128 p) { count_voxel(p); }

// A closure whose code is a C++ function taking (closure, vec4f).
ZellClosure* twin_callback(ZellVM* vm, ZellFuncDesc* desc) {
  const uint32_t param = RST_VEC4F;
  // desc arrives as raw dlmalloc memory and is reused on every run, so clearing it also drops the
  // pointer to the previous run's freed type.
  memset(desc, 0, sizeof *desc);
  desc->entry = pack_ptr32(reinterpret_cast<void*>(&twin_voxel));
  desc->type.set(ZellFuncType::create(RST_VOID, 0, 1, 0, false, false, &param));
  // The descriptor refers to itself, so it must stay in place for as long as the closure is in
  // use.
  desc->closureDesc.set(desc);
  return vm->newClosure(desc);
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  // The process id keeps simultaneous runs out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("qy_genbench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the compiler reads it.
  std::ofstream(dir / "rock.zell") << ROCK;
  PHYSFS_init(nullptr);
  // The final 0 puts the folder at the front of the search path.
  PHYSFS_mount(dir.c_str(), nullptr, 0);

  const int compiles = 10;
  std::unique_ptr<ZellCode> code;
  auto t0 = std::chrono::steady_clock::now();
  // Each pass times symbol setup, native binding and compilation together; ten passes taking 250
  // ms would print 25 ms. The last pass's code is kept and run below.
  for (int i = 0; i < compiles; i++) {
    ZellSymbols symbols([](int, const char* text) { fprintf(stderr, "%s\n", text); });
    symbols.addSourceFile("rock.zell");
    bind_generator_classes(symbols);
    zell_add_native(symbols, "count_voxel", &count_voxel);
    zell_add_native(symbols, "keep_points", &keep_points);
    code.reset(compile_script(&symbols));
    if (!code) return 1;
  }
  const double compileMs = ms_since(t0) / compiles;
  printf("compile: %zu bytes of source in %.2f ms (goal <= 30 ms)\n", strlen(ROCK), compileMs);

  // The VM is passed ahead of the script's own table parameter.
  auto main_fn = ZellEntry<void(ZellVM*, ZellTable*)>::of(code->findFunction("main"));
  GeneratorRandom random;
  const int runs = 5;
  // Starting at 1e30 lets the first run replace it; keeping the minimum discards runs slowed by
  // other activity.
  double script = 1e30, twin = 1e30;
  int scriptVoxels = 0, twinVoxels = 0, scriptPoints = 0, twinPoints = 0;
  auto* desc = static_cast<ZellFuncDesc*>(dlmalloc(sizeof(ZellFuncDesc)));
  for (int i = 0; i < runs; i++) {
    ZellVM* vm = code->createVM();
    vm->user = &random;
    // Set to the same value again before the twin, so neither side starts from the state the other
    // left.
    random.voxelizeState = 123;
    voxels_seen = 0;
    t0 = std::chrono::steady_clock::now();
    main_fn(vm, nullptr);
    script = std::min(script, ms_since(t0));
    scriptVoxels = voxels_seen;
    scriptPoints = points_made;
    voxels_seen = 0;
    random.voxelizeState = 123;
    ZellClosure* callback = twin_callback(vm, desc);
    // Holds the closure until the delRef below, after the twin has finished with it.
    callback->addRef();
    t0 = std::chrono::steady_clock::now();
    rock_twin(vm, callback);
    twin = std::min(twin, ms_since(t0));
    twinVoxels = voxels_seen;
    twinPoints = points_made;
    callback->delRef();
    // twin_callback creates a new type on each run, so it is freed here, while desc itself lives
    // until after the loop.
    dlfree(desc->type.get());
    vm->destroy();
  }
  // Equal point and voxel counts show both sides did the same work; 3 ms against 2 ms gives a
  // ratio of 1.5, just within the goal.
  printf("rock run: script %.2f ms (%d points, %d voxel calls), C++ twin %.2f ms (%d points, %d voxel calls), "
         "ratio %.2f (goal <= 1.5)\n",
         script, scriptPoints, scriptVoxels, twin, twinPoints, twinVoxels, script / twin);
  dlfree(desc);
  // Unmounts the folder before it is deleted.
  PHYSFS_deinit();
  std::filesystem::remove_all(dir);
  return 0;
}
