// Runs each benchmark script under the interpreter (compile and run in a fresh
// VM per iteration) and its Lua twin under lua5.4 (a process per iteration; its
// start-up is a millisecond against runs of a tenth of a second and more).
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "sqstdmath.h"
#include "sqstdstring.h"
#include "squirrel.h"

namespace {

// Each name stands for a pair of files, name.nut and name.lua, and is also the key that matches
// their two timings in printRatios.
const char* kScripts[] = {"fib",      "loops",         "tables",      "methods",
                          "strings",  "indexing",      "table_foreach", "string_build"};

// Drops the VM's print and error output, as the redirect to /dev/null does for Lua.
void discard(HSQUIRRELVM, const SQChar*, ...) {}

std::string read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void run_squirrel(benchmark::State& state, const std::string& name) {
  std::string src = read(std::string(SQ_BENCH_DIR) + "/" + name + ".nut");
  for (auto _ : state) {
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, discard, discard);
    // The two register calls add their functions to the table on top of the stack, so the root
    // table goes on first and comes off after them.
    sq_pushroottable(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sq_pop(v, 1);
    if (SQ_FAILED(sq_compilebuffer(v, src.data(), SQInteger(src.size()), name.c_str(), SQTrue))) {
      state.SkipWithError("compile error");
    } else {
      // The root table is the script's "this", the one argument counted in sq_call. The call takes
      // it off but leaves the compiled closure, which the pop below removes.
      sq_pushroottable(v);
      if (SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue))) state.SkipWithError("run-time error");
      sq_pop(v, 1);
    }
    sq_close(v);
  }
}

void run_lua(benchmark::State& state, const std::string& name) {
  std::string cmd = "lua5.4 " + std::string(SQ_BENCH_DIR) + "/" + name + ".lua > /dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("lua5.4 failed (is it installed?)");
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    // Cuts the settings off the name, so "lua/fib/min_time:1.000/real_time" is stored as
    // "lua/fib". A name without that suffix is kept whole, and failed runs are not stored.
    for (const Run& r : runs)
      if (!r.error_occurred) times[r.benchmark_name().substr(0, r.benchmark_name().find("/min_time"))] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    for (const char* s : kScripts) {
      auto a = times.find(std::string("squirrel/") + s), b = times.find(std::string("lua/") + s);
      // A pair with one side filtered out or failed gets no ratio.
      if (a != times.end() && b != times.end())
        printf("ratio squirrel/lua %-8s = %.2f\n", s, a->second / b->second);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (const char* s : kScripts) {
    benchmark::RegisterBenchmark((std::string("squirrel/") + s).c_str(), run_squirrel, std::string(s))
        ->Unit(benchmark::kMillisecond)->MinTime(1.0);
    // Wall time is needed here because the work happens in a child process, whose CPU time is not
    // counted as this one's.
    benchmark::RegisterBenchmark((std::string("lua/") + s).c_str(), run_lua, std::string(s))
        ->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
}
