// Calls across the binding as the world-generation and effect scripts make them:
// a bound method of a native class called from a script loop (the thunk reads
// `this` by tag, the stored member pointer and the arguments), and a script hook
// called from native code through SqFunc. Compare with squirrel's sqapi_bench,
// the same calls written against the bare C API.
#include <benchmark/benchmark.h>

#include <cstring>

#include "../../benchMain.h"
#include "squirrel/sqbind.h"

struct Accum {
  float sum;
  void add(float x, int k) { sum += x * float(k); }
};
SQBIND_CLASS(Accum, "Accum", HeapBlock);

namespace {

using namespace sqbind;

void accum_ctor(SQVM* vm) {
  Accum* a = static_cast<Accum*>(dlmalloc(sizeof(Accum)));
  a->sum = 0;
  initInst(a, vm);
}

SQVM* open_with(const char* src) {
  SQVM* vm = create_vm(1024);
  ClassBinder<Accum>(vm, "Accum", nullptr).ctor(&accum_ctor).method(&Accum::add, "add");
  compile_buffer(vm, src, int(strlen(src)), "bench");
  sq_pushroottable(vm);
  sq_call(vm, 1, SQFalse, SQTrue);
  sq_poptop(vm);
  return vm;
}

void BM_BoundMethodFromScript(benchmark::State& state) {
  SQVM* vm = open_with(
      "acc <- Accum();\n"
      "function loop(n) { local a = acc; for (local i = 0; i < n; i++) a.add(0.5, i); }\n");
  SqFunc<void> loop;
  loop.set(vm, "loop");
  const int kCalls = 4096;
  for (auto _ : state) loop(kCalls);
  state.SetItemsProcessed(state.iterations() * kCalls);
  loop = SqFunc<void>();
  close_vm(vm);
}
BENCHMARK(BM_BoundMethodFromScript);

void BM_SqFuncFromNative(benchmark::State& state) {
  SQVM* vm = open_with("function f(x, y) { return x + y; }");
  SqFunc<int> f;
  f.set(vm, "f");
  int i = 0, sum = 0;
  for (auto _ : state) sum += f(i++, 1);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  f = SqFunc<int>();
  close_vm(vm);
}
BENCHMARK(BM_SqFuncFromNative);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
