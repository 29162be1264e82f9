// Costs of the world-script host, measured in one run (best of several
// repetitions, one thread):
//   mark_circle with r 1 called from a script through the binding, against a
//     native that reads the same five arguments with the bare C API and calls
//     the same function (goal <= 1.3x per call);
//   flatten_circle with r 32, cells of its bounding square per second;
//   init_world_script on the sample gameplay mode "explore" (its own log line
//     "loaded main script in %d ms" is printed as it runs).
#include <physfs.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "bestSeconds.h"
#include "gameplayModes.h"
#include "hmMarks.h"
#include "misc/qy_log.h"
#include "misc/qy_time.h"
#include "terrainBlock.h"
#include "terrainNatives.h"
#include "worldScriptHost.h"

namespace {

constexpr int kCalls = 200000;

SQInteger bare_mark_circle(SQVM* vm) {
  SQFloat x, z, r;
  SQInteger value, mask;
  if (SQ_FAILED(sq_getfloat(vm, 2, &x)) || SQ_FAILED(sq_getfloat(vm, 3, &z)) || SQ_FAILED(sq_getfloat(vm, 4, &r)) ||
      SQ_FAILED(sq_getinteger(vm, 5, &value)) || SQ_FAILED(sq_getinteger(vm, 6, &mask)))
    return sq_throwerror(vm, "type error");
  mark_circle(x, z, r, unsigned(value), unsigned(mask));
  return 0;
}

void run(SQVM* vm, const char* src) {
  sqbind::compile_buffer(vm, src, int(strlen(src)), "bench");
  sq_pushroottable(vm);
  sq_call(vm, 1, SQFalse, SQTrue);
  sq_poptop(vm);
}

void glue_against_bare(SQVM* vm) {
  sq_pushroottable(vm);
  sq_pushstring(vm, "bare_mark_circle", -1);
  sq_newclosure(vm, bare_mark_circle, 0);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
  char glue[200], bare[200];
  snprintf(glue, sizeof glue, "for (local i = 0; i < %d; i++) mark_circle(i & 511, 7.0, 1.0, 1, 0)", kCalls);
  snprintf(bare, sizeof bare, "for (local i = 0; i < %d; i++) bare_mark_circle(i & 511, 7.0, 1.0, 1, 0)", kCalls);
  double tb = best_seconds(5, [&] { run(vm, bare); });
  double tg = best_seconds(5, [&] { run(vm, glue); });
  printf("%-40s %8.1f ns/call\n", "mark_circle r 1, bare C API", tb / kCalls * 1e9);
  printf("%-40s %8.1f ns/call  %5.2fx the bare call\n", "mark_circle r 1, through the binding", tg / kCalls * 1e9,
         tg / tb);
}

void flatten_brush() {
  const int calls = 2000;
  double t = best_seconds(5, [] {
    for (int i = 0; i < calls; i++) flatten_circle(float(i & 511), 100.0f, 32.0f, 5.0f, 0.5f, 1.0f, HeightmapData::hmap);
  });
  printf("%-40s %8.2f Mcells/s\n", "flatten_circle r 32 (bounding square)", 65.0 * 65.0 * calls / t / 1e6);
}

void open_sample_mode() {
  PHYSFS_mount(SAMPLE_DATA_DIR, nullptr, 1);
  init_scratch_vm();
  auto t0 = std::chrono::steady_clock::now();
  init_world_script("explore");
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  printf("%-40s %8.1f ms\n", "init_world_script(\"explore\")", s * 1e3);
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  PHYSFS_init(nullptr);
  TerrainBlock terrain;
  open_sample_mode();
  glue_against_bare(world_script_host.getVM());
  flatten_brush();
  close_world_script();
  close_scratch_vm();
  PHYSFS_deinit();
  return 0;
}
