// The body of a benchmark program's main when it has nothing of its own to set up.
#pragma once

#include <benchmark/benchmark.h>

#include "misc/qy_time.h"

// Starts the clock first, as the game does: log lines are stamped with the time
// since, and tick counts convert at the clock's true rate.
inline int run_benchmarks(int argc, char** argv) {
  init_timer();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
