// Front-end throughput: scanning, parsing and translating a module, name-map
// inserts and lookups, and the pool's short lists.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../benchMain.h"
#include "zell/lexer.h"
#include "zell/parserList.h"
#include "zell/parserNameMap.h"
#include "zell/parser.h"
#include "zell/translator.h"

namespace {

// Feeds only the lexer benchmark, so this text has to scan but need not translate. Each function
// mixes token shapes: a float with an exponent, a hex int, a block comment, a number with a letter
// suffix, two-character operators and a string holding an escape.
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
  // Runs on over all iterations and counts the END token of each pass too. The rate counter
  // divides by the elapsed time, so the sum must not be divided by the iterations first.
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

// A module that translates cleanly: classes, typed functions, loops, closures.
std::string typed_module(int functions) {
  // One class shared by all the functions, whose names carry the index so that none repeats: i = 7
  // gives grow7 with the closure body x * r + 7.
  std::string s = "class Acc { float sum = 0.0; int n = 0; function add(float v) { sum += v; n++ } }\n";
  for (int i = 0; i < functions; i++) {
    std::string n = std::to_string(i);
    s += "function grow" + n + "(Acc a, float r = 1.5e-3, int steps = 0x1F) : float {\n"
         "  local k = @(x) x * r + " + n + ";\n"
         "  for (local i = 0; i < steps; i++) { a.add(k(i) * 2.0 - (i % 3)); }\n"
         "  if (steps >= 12h && a.n != 0) return a.sum / a.n; else return r;\n}\n";
  }
  return s;
}

// Parses (and with translate set, translates) one module given as text.
void front_end(const std::string& text, bool translate) {
  // Symbols, parser and translator are built anew on each call, so their setup and teardown are
  // part of the time. Messages are dropped here; failure shows only in the results of parse and
  // translate.
  ZellSymbols symbols([](int, const char*) {});
  int m = symbols.addSourceFile("bench.zell");
  // Hands over a bare pointer and a length, so the caller's string has to outlive the symbols.
  symbols.module(m).text = text.data();
  symbols.module(m).textLength = int32_t(text.size());
  Parser parser;
  bool ok = parser.parse(&symbols);
  if (ok && translate) {
    Translator t;
    ok = t.translate(&symbols);
  }
  // Stops the whole run, since a module rejected early would otherwise be reported as a very fast
  // pass.
  if (!ok) abort();
}

void BM_ParseModule(benchmark::State& state) {
  std::string text = typed_module(int(state.range(0)));
  for (auto _ : state) front_end(text, false);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseModule)->Arg(500);

void BM_ParseAndTranslateModule(benchmark::State& state) {
  std::string text = typed_module(int(state.range(0)));
  // Same text and size as BM_ParseModule, so the gap between the two times is the cost of
  // translating.
  for (auto _ : state) front_end(text, true);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseAndTranslateModule)->Arg(500);

template <int N>
void BM_NameMapInsertFind(benchmark::State& state) {
  int n = int(state.range(0));
  std::vector<std::string> names;
  for (int i = 0; i < n; i++) names.push_back("symbol_" + std::to_string(i * 31));
  for (auto _ : state) {
    // Declared before the map, so it is destroyed after it. Both start empty on each pass.
    ZellPool pool;
    ParserNameMap<int, N> m(&pool);
    for (int i = 0; i < n; i++) m.insert({names[size_t(i)].data(), int32_t(names[size_t(i)].size())}, i);
    int sum = 0;
    // Each name was inserted just above, so value() is read only on hits; misses are not measured.
    for (int i = 0; i < n; i++) sum += m.find({names[size_t(i)].data(), int32_t(names[size_t(i)].size())}).value();
    benchmark::DoNotOptimize(sum);
  }
  // One insert and one find per name: 1000 names count as 2000 items a pass.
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
      // Lengths cycle through 0 to 5, so every sixth list stays empty. An item in the reported
      // rate is one list, not one element.
      for (int k = 0; k < i % 6; k++) l.append(pool, k);
      for (int32_t x : l) sum += x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_ShortLists);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
