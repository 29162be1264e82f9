// The cost of a log line, a clock read, a symbolised call stack and a path.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "../../benchMain.h"
#include "misc/qy_crash.h"
#include "misc/qy_log.h"
#include "misc/qy_paths.h"
#include "misc/qy_time.h"

namespace {

// Log lines go to the log file in a scratch user folder; the console copy is dropped.
void BM_DebugLine(benchmark::State& state) {
  setenv("XDG_DATA_HOME", "/tmp/qy_log_bench", 1);
  FILE* console = stdout;
  stdout = fopen("/dev/null", "w");
  int i = 0;
  for (auto _ : state) {
    debug("frame %d took %d us", i, i * 7);
    i++;
  }
  fclose(stdout);
  stdout = console;
}
BENCHMARK(BM_DebugLine);

void BM_GetRefTime(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(get_ref_time());
}
BENCHMARK(BM_GetRefTime);

void BM_FormatCallStack(benchmark::State& state) {
  intptr_t addresses[CALL_STACK_DEPTH];
  capture_call_stack(addresses, CALL_STACK_DEPTH, 0);
  for (auto _ : state) benchmark::DoNotOptimize(format_call_stack(addresses, CALL_STACK_DEPTH));
}
BENCHMARK(BM_FormatCallStack)->Unit(benchmark::kMillisecond);

void BM_MakeFullPath(benchmark::State& state) {
  snprintf(app_path, sizeof app_path, "/games/quelmar/");
  for (auto _ : state) benchmark::DoNotOptimize(make_full_path("data/../shots/./screen.png"));
}
BENCHMARK(BM_MakeFullPath);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
