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

// Log lines go to the log file in a scratch user folder and standard output
// to `console`.
void debug_lines(benchmark::State& state, const char* console) {
  setenv("XDG_DATA_HOME", "/tmp/qy_log_bench", 1);
  FILE* real = stdout;
  stdout = fopen(console, "w");
  int i = 0;
  for (auto _ : state) {
    debug("frame %d took %d us", i, i * 7);
    i++;
  }
  fclose(stdout);
  stdout = real;
}

// The console copy dropped.
void BM_DebugLine(benchmark::State& state) { debug_lines(state, "/dev/null"); }
BENCHMARK(BM_DebugLine);

// As a run with standard output redirected to a file pays for it.
void BM_DebugLineStdoutToFile(benchmark::State& state) { debug_lines(state, "/tmp/qy_log_bench_stdout.txt"); }
BENCHMARK(BM_DebugLineStdoutToFile);

// The floor of a line that must survive a crash: the same bytes written and
// flushed to two files, one system call each, nothing formatted or kept.
void BM_FlushedLineFloor(benchmark::State& state) {
  FILE* a = fopen("/tmp/qy_log_bench_floor_a.txt", "w");
  FILE* b = fopen("/tmp/qy_log_bench_floor_b.txt", "w");
  const char line[] = "   1.23| frame 123456 took 864192 us\n";
  for (auto _ : state) {
    fwrite(line, 1, sizeof line - 1, a);
    fflush(a);
    fwrite(line, 1, sizeof line - 1, b);
    fflush(b);
  }
  fclose(a);
  fclose(b);
}
BENCHMARK(BM_FlushedLineFloor);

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
