// ScalarCurve::eval on curves of 4 and 64 segments, with x spread over the whole
// range so the linear knot search walks half the knots on average; the Time
// column is ns per call.
#include <benchmark/benchmark.h>

#include "../../benchMain.h"
#include "animCurves/scalarCurve.h"

namespace {

void BM_Eval(benchmark::State& st) {
  int n = int(st.range(0));
  ScalarCurve curve("bench", nullptr);
  for (int i = 0; i < n; i++) curve.segments.push({float(i), 0.1f, -0.2f, 0.3f, float(i & 3), 0x101});
  float x = 0.0f, step = float(n - 1) / 97.0f;
  for (auto _ : st) {
    benchmark::DoNotOptimize(curve.eval(x, OOB_CONST));
    x += step;
    if (x > float(n - 1)) x -= float(n - 1);
  }
}
BENCHMARK(BM_Eval)->Arg(4)->Arg(64);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
