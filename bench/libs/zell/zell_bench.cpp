// Front-end throughput: scanning a module, name-map inserts and lookups, and
// the pool's short lists.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zell/lexer.h"
#include "zell/parserList.h"
#include "zell/parserNameMap.h"

namespace {

std::string sample_module(int functions) {
  std::string s = "// generated\nimport \"pcgen/common\";\n";
  for (int i = 0; i < functions; i++) {
    std::string n = std::to_string(i);
    s += "function grow" + n + "(vec4f p, float r = 1.5e-3, int steps = 0x1F) : vec4f {\n"
         "  local acc = x4f(0.0);  /* running sum */\n"
         "  for (local i = 0; i < steps; i++) { acc += norm3(p) * r * float(i) ; }\n"
         "  if (steps >= 12h && acc != null) return acc; else return p .. \"tail\\n\";\n}\n";
  }
  return s;
}

void BM_LexModule(benchmark::State& state) {
  std::string text = sample_module(int(state.range(0)));
  Lexer lx;
  int64_t tokens = 0;
  for (auto _ : state) {
    lx.init(text.data(), int32_t(text.size()));
    do {
      lx.scanToken();
      tokens++;
    } while (lx.kind != TokenKind::END);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["tokens/s"] = benchmark::Counter(double(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LexModule)->Arg(2000);

template <int N>
void BM_NameMapInsertFind(benchmark::State& state) {
  int n = int(state.range(0));
  std::vector<std::string> names;
  for (int i = 0; i < n; i++) names.push_back("symbol_" + std::to_string(i * 31));
  for (auto _ : state) {
    ZellPool pool;
    ParserNameMap<int, N> m(&pool);
    for (int i = 0; i < n; i++) m.insert({names[size_t(i)].data(), int32_t(names[size_t(i)].size())}, i);
    int sum = 0;
    for (int i = 0; i < n; i++) sum += m.find({names[size_t(i)].data(), int32_t(names[size_t(i)].size())}).value();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n * 2);
}
BENCHMARK(BM_NameMapInsertFind<32>)->Arg(1000);
BENCHMARK(BM_NameMapInsertFind<8>)->Arg(1000);

void BM_ShortLists(benchmark::State& state) {
  for (auto _ : state) {
    ZellPool pool;
    int64_t sum = 0;
    for (int i = 0; i < 10000; i++) {
      ParserList<int32_t> l;
      for (int k = 0; k < i % 6; k++) l.append(pool, k);
      for (int32_t x : l) sum += x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_ShortLists);

}  // namespace

BENCHMARK_MAIN();
