// Calls in compiled Zell against their C++ -O2 twins, in the same run:
// recursive fib(30) (goal within 3x), a loop calling a native float function
// (goal within 2x of C++ calling it through a pointer), and a closure that
// updates a captured counter (figure only). Prints the best of five runs.

#include <cstdio>
#include <memory>

#include "benchProgram.h"
#include "misc/qy_time.h"
#include "zell/nativeSignature.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellVM.h"

namespace {

const char* const SOURCE = R"(
function fib(int n) : int { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
function nativeLoop(int n) : float {
  float s = 0.0
  for (int i = 0; i < n; i++) s = bench_step(s, 0.5)
  return s
}
function counter(int n) : int {
  int count = 0
  local bump = @() { count = count + 1 }
  for (int i = 0; i < n; i++) bump()
  return count
}
)";

__attribute__((noinline)) float bench_step(float s, float k) { return s * 0.999f + k; }
__attribute__((noinline)) int fib_cpp(int n) { return n < 2 ? n : fib_cpp(n - 1) + fib_cpp(n - 2); }
float (*volatile step_ptr)(float, float) = &bench_step;

float native_loop_cpp(int n) {
  float s = 0;
  for (int i = 0; i < n; i++) s = step_ptr(s, 0.5f);
  return s;
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  std::unique_ptr<ZellCode> code =
      compile_bench_program("zell_call_bench", SOURCE, [](ZellSymbols& s) { zell_add_native(s, "bench_step", &bench_step); });
  if (!code) return 1;
  ZellVM* vm = code->createVM();
  auto fib = ZellEntry<int(ZellVM*, int)>::of(code->findFunction("fib"));
  auto loop = ZellEntry<float(ZellVM*, int)>::of(code->findFunction("nativeLoop"));
  auto counter = ZellEntry<int(ZellVM*, int)>::of(code->findFunction("counter"));
  if (!fib || !loop || !counter) return 1;

  volatile int sink = 0;
  volatile float fsink = 0;
  double zf = best_ms([&] { sink = fib(vm, 30); });
  double cf = best_ms([&] { sink = fib_cpp(30); });
  printf("fib(30):            zell %8.2f ms  c++ %8.2f ms  ratio %.2f (goal <= 3)\n", zf, cf, zf / cf);
  const int n = 10000000;
  double zl = best_ms([&] { fsink = loop(vm, n); });
  double cl = best_ms([&] { fsink = native_loop_cpp(n); });
  printf("native float calls: zell %8.2f ms  c++ %8.2f ms  ratio %.2f (goal <= 2), %d calls\n", zl, cl, zl / cl, n);
  double zc = best_ms([&] { sink = counter(vm, n); });
  printf("closure counter:    zell %8.2f ms  %.2f ns per call, %d calls (count %d)\n", zc, zc * 1e6 / n, n,
         int(sink));
  (void)fsink;
  vm->destroy();
  return 0;
}
