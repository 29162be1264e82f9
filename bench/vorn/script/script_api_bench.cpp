// Per-call cost of common script functions from a script loop, against an empty
// bound native of the same arity in the same run (goal: scalar results within
// 2x; vector results pay for their instance and are printed), and the cost of
// SqReloadableVM::isModified over 200 recorded files (goal: under 100 us; each
// reported file costs one virtual-file-system stat).
#include <physfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "commonScriptApi.h"
#include "fileNotify.h"
#include "misc/qy_time.h"
#include "sqVMReload.h"
#include "squirrel/sqbind.h"

namespace {

using Clock = std::chrono::steady_clock;

int nop0() { return 0; }
float nop2(float, float) { return 0; }
float nop4(float, float, float, float) { return 0; }

constexpr int CALLS = 200000;

// Best of five runs of `loop(n)`, in ns per call.
double ns_per_call(SQVM* vm, const char* body) {
  std::string src = std::string("function loop(n) { local r; for (local i = 0; i < n; i++) r = ") + body + "; }";
  sqbind::compile_buffer(vm, src.c_str(), int(src.size()), "bench");
  sq_pushroottable(vm);
  sq_call(vm, 1, SQFalse, SQTrue);
  sq_poptop(vm);
  sqbind::SqFunc<void> loop;
  loop.set(vm, "loop");
  double best = 1e30;
  for (int run = 0; run < 5; run++) {
    auto t0 = Clock::now();
    loop(CALLS);
    best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / CALLS);
  }
  return best;
}

void bench_functions() {
  SQVM* vm = sqbind::create_vm(1024);
  bind_common_script_api(vm);
  sqbind::bindFunction(vm, &nop0, "nop0");
  sqbind::bindFunction(vm, &nop2, "nop2");
  sqbind::bindFunction(vm, &nop4, "nop4");
  struct Row {
    const char* name;
    const char* call;
    const char* empty;
    bool vector;
  } rows[] = {
      {"rndi", "rndi(i, 1000)", "nop2(i, 1000)", false},
      {"wrap", "wrap(i * 0.37)", "nop2(i * 0.37, 0)", false},
      {"get_land_height", "get_land_height(i * 0.37, 5.5)", "nop2(i * 0.37, 5.5)", false},
      {"hsv2rgba", "hsv2rgba(i * 0.37, 0.5, 0.7, 1.0)", "nop4(i * 0.37, 0.5, 0.7, 1.0)", true},
      {"lch2rgba", "lch2rgba(50.0, 30.0, i * 0.37, 1.0)", "nop4(50.0, 30.0, i * 0.37, 1.0)", true},
  };
  printf("%-16s %10s %10s %7s\n", "function", "ns/call", "empty ns", "ratio");
  for (const Row& r : rows) {
    double f = ns_per_call(vm, r.call), e = ns_per_call(vm, r.empty);
    printf("%-16s %10.1f %10.1f %7.2f%s\n", r.name, f, e, f / e, r.vector ? "  (vector result)" : "");
  }
  printf("%-16s %10.1f\n", "nop0 (no args)", ns_per_call(vm, "nop0()"));
  sqbind::close_vm(vm);
}

void bench_is_modified() {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("qy_reload_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  PHYSFS_init(nullptr);
  PHYSFS_mount(dir.c_str(), nullptr, 1);
  reset_file_watchers();
  init_file_watch((dir.string() + "/").c_str());
  SqReloadableVM rvm;
  rvm.open(1024);
  for (int i = 0; i < 200; i++) {
    std::string name = "file" + std::to_string(i) + ".nut";
    std::ofstream(dir / name) << "x <- " << i << ";";
    rvm.runFile(name.c_str());
  }
  poll_file_watchers();  // the writes above
  // nothing reported, one file reported, every file reported (none with a new time)
  const char* scenarios[] = {"no reported change", "one reported change", "every file reported"};
  for (int k = 0; k < 3; k++) {
    clear_file_changes();
    for (int i = 0; i < (k == 0 ? 0 : k == 1 ? 1 : 200); i++) {
      fs::path f = dir / ("file" + std::to_string(i) + ".nut");
      auto t = fs::last_write_time(f);
      std::ofstream(f) << "x <- " << i << ";";
      fs::last_write_time(f, t);
    }
    poll_file_watchers();
    const int reps = 2000;
    bool any = false;
    auto t0 = Clock::now();
    for (int i = 0; i < reps; i++) any |= rvm.isModified();
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / reps;
    printf("isModified over %d files, %s: %.2f us per call (modified %d)\n", rvm.files.num, scenarios[k], us,
           int(any));
  }
  rvm.close();
  close_file_watchers();
  PHYSFS_deinit();
  fs::remove_all(dir);
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  bench_functions();
  bench_is_modified();
}
