// Calls across the embedding boundary, as the engine makes them up to 262,144
// times per mask operation: native code calling a script function, and a script
// loop calling a native function.
#include <benchmark/benchmark.h>

#include <cstring>

#include "squirrel.h"

namespace {

// Runs src once with the root table as `this`, so the functions it declares become root slots that
// callers fetch by name. The call leaves the compiled closure on the stack; the last pop removes
// it.
HSQUIRRELVM open_with(const char* src) {
  HSQUIRRELVM v = sq_open(1024);
  sq_compilebuffer(v, src, SQInteger(strlen(src)), "bench", SQFalse);
  sq_pushroottable(v);
  sq_call(v, 1, SQFalse, SQFalse);
  sq_pop(v, 1);
  return v;
}

void BM_NativeToScript(benchmark::State& state) {
  HSQUIRRELVM v = open_with("function f(x, y) { return x + y; }");
  sq_pushroottable(v);
  sq_pushstring(v, "f", -1);
  sq_get(v, -2);
  SQInteger i = 0, sum = 0;
  for (auto _ : state) {
    // sq_call takes off its 3 arguments (the root table as `this`, then two integers) but leaves
    // the closure, so this copy and the result go with the pop of 2 and f is on top again.
    sq_push(v, -1);
    sq_pushroottable(v);
    sq_pushinteger(v, i++);
    sq_pushinteger(v, 1);
    sq_call(v, 3, SQTrue, SQFalse);
    SQInteger r;
    sq_getinteger(v, -1, &r);
    sum += r;
    sq_pop(v, 2);
  }
  benchmark::DoNotOptimize(sum);
  sq_close(v);
}
BENCHMARK(BM_NativeToScript);

SQInteger add_one(HSQUIRRELVM v) {
  SQInteger x;
  // Index 1 holds `this`, so the script's first argument is at 2.
  sq_getinteger(v, 2, &x);
  sq_pushinteger(v, x + 1);
  return 1;
}

void BM_ScriptToNative(benchmark::State& state) {
  HSQUIRRELVM v = open_with("function loop(n) { local s = 0; for (local i = 0; i < n; i++) s = add_one(s); return s; }");
  sq_pushroottable(v);
  sq_pushstring(v, "add_one", -1);
  sq_newclosure(v, add_one, 0);
  // With key and closure pushed, the root table sits at -3.
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "loop", -1);
  sq_get(v, -2);
  const SQInteger kCalls = 4096;
  for (auto _ : state) {
    sq_push(v, -1);
    sq_pushroottable(v);
    sq_pushinteger(v, kCalls);
    sq_call(v, 2, SQTrue, SQFalse);
    sq_pop(v, 2);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
  sq_close(v);
}
BENCHMARK(BM_ScriptToNative);

}  // namespace

BENCHMARK_MAIN();
