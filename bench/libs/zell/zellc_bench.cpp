// Zell compile speed and compiled Zell kernels.
//
// Compile speed: generated modules of about 10 KB, 100 KB and 1 MB of
// functions with loops, arithmetic and conditionals, timed per stage (parse,
// translate, lowering with the IR passes, then emission with link and encode
// as the rest of a whole generation) in KB/s of source, and end to end (goal:
// 1 MB/s on one core). Then a generator-shaped module of about 100 KB using
// the whole language (classes with vec4f and dynamic fields, methods, tables,
// arrays and their methods, foreach, closures, strings, dynamic values, the
// built-in library). Times are the thread's CPU time, so other load on the
// machine does not count.
//
// Kernels: an int recurrence, a float polynomial and a vec4f lerp and
// multiply-add loop written in Zell with operators, compiled, and run against
// the same loops in C++ -O2 in the same program (loop-carried, so neither side
// vectorises). Prints ns per pass and the ratio (goal: within 2x).
#include <time.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "misc/qy_time.h"
#include "zell/asmgen.h"
#include "zell/codegenUtil.h"
#include "zell/parser.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellVM.h"
#include "zell/semanticRecords.h"
#include "zell/symbols.h"
#include "zell/translator.h"

namespace {

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

std::string module_text(size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; i++) {
    std::string n = std::to_string(i);
    s += "function f" + n + "(int n, float x) : float {\n"
         "  float acc = 0.0; int i = 0; int k = " + n + "\n"
         "  while (i < n) {\n"
         "    if (i % 3 == 0) { acc += x * 2.0 } else { acc -= float(i) * 0.5 }\n"
         "    k = (k * 31 + i) & 1023; i++\n"
         "  }\n"
         "  for (int j = 0; j < n; j++) { acc = acc * 0.99 + float(j + k) }\n"
         "  return k > 7 ? acc : -acc\n"
         "}\n";
  }
  return s;
}

// Shaped like a generator: points made as class instances into an array,
// walked with foreach, shaded through a closure and the library, a table of
// parameters and results, strings built from numbers.
std::string generator_module_text(size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; i++) {
    const std::string n = std::to_string(i);
    s += "class Pt" + n + " { vec4f p = vec4f(0.0); float w = 1.0; any tag = null\n"
         "  function moved(vec4f d) : vec4f { return p + d * w } }\n"
         "function g" + n + "(table params, int count) : float {\n"
         "  array pts = []\n"
         "  float r = GET(params, \"radius\", 1.0)\n"
         "  local look = @(vec4f v) : float getx(dot3(v, v)) * r\n"
         "  for (int i = 0; i < count; i++) {\n"
         "    Pt" + n + " q = Pt" + n + "()\n"
         "    q.p = vec4f(float(i), 0.5, r, 1.0)\n"
         "    q.tag = i % 2 == 0 ? \"even\" : i\n"
         "    pts.append(q)\n"
         "  }\n"
         "  float acc = 0.0\n"
         "  foreach (i, v in pts) {\n"
         "    Pt" + n + " q = v\n"
         "    if (q.tag == \"even\") { continue }\n"
         "    vec4f m = norm3(q.moved(vec4f(1.0)))\n"
         "    acc += look(lerp4f(m, q.p, 0.5)) + float(i)\n"
         "  }\n"
         "  table t = {name = \"g\" .. count, total = acc}\n"
         "  t.total = acc * 2.0\n"
         "  string s = \"n=\" .. count .. \" acc=\" .. t.total\n"
         "  return acc + float(pts.len())\n"
         "}\n";
  }
  return s;
}

struct Context {
  std::string text;  // the module's source, kept for the context
  std::unique_ptr<ZellSymbols> symbols;
  explicit Context(std::string source) : text(std::move(source)) {
    symbols = std::make_unique<ZellSymbols>([](int, const char* msg) { fprintf(stderr, "%s\n", msg); });
    symbols->addStdLib();
    int m = symbols->addSourceFile("bench.zell");
    symbols->module(m).text = text.data();
    symbols->module(m).textLength = int32_t(text.size());
  }
};

// Lowers every function of a translated context and runs the IR passes.
void lower_all(ZellSymbols* symbols) {
  CodeGen cg(symbols);
  for (FuncInfo* f : symbols->functions) {
    AstFunc* fn = f->func;
    if (native_code(fn)) continue;  // natives have no body to lower
    cg.beginIR(f, nullptr, fn, 0);
    cg.genFuncEntry();
    int body = cg.newBlock();
    cg.jump(body);
    cg.startBlock(body, fn->body);
    cg.genStatement(fn->body);
    cg.jump(cg.exitBlock);
    cg.finishIR();
  }
}

// The lowering alone is timed only for modules without classes (it lowers
// every function outside its class); for the rest it counts in the emission.
bool compile_speed(const char* what, const std::string& text, bool lowerAlone) {
  const double kb = double(text.size()) / 1024.0;
  double parse, translate, lower = 0.0, generate;
  {
    Context c(text);
    double t0 = cpu_seconds();
    Parser p;
    if (!p.parse(c.symbols.get())) return false;
    double t1 = cpu_seconds();
    Translator t;
    if (!t.translate(c.symbols.get())) return false;
    double t2 = cpu_seconds();
    if (lowerAlone) lower_all(c.symbols.get());
    double t3 = cpu_seconds();
    parse = t1 - t0;
    translate = t2 - t1;
    lower = t3 - t2;
    if (c.symbols->errorCount) return false;
  }
  {
    Context c(text);
    Parser p;
    Translator t;
    if (!p.parse(c.symbols.get()) || !t.translate(c.symbols.get())) return false;
    double t0 = cpu_seconds();
    std::unique_ptr<ZellCode> code;
    {
      AsmGen gen(c.symbols.get());
      code.reset(gen.generate());
    }
    generate = cpu_seconds() - t0;
    if (!code) return false;
  }
  const double emit = generate > lower ? generate - lower : 0.0;
  const double total = parse + translate + generate;
  char lowering[32] = "       -";
  if (lowerAlone) snprintf(lowering, sizeof lowering, "%8.0f", kb / lower);
  printf("%-9s %5.0f KB: parse %8.0f KB/s  translate %8.0f KB/s  lowering+passes %s KB/s  "
         "emission+link+encode %8.0f KB/s  end to end %8.0f KB/s (%.1f ms)\n",
         what, kb, kb / parse, kb / translate, lowering, emit > 0 ? kb / emit : 0.0, kb / total, 1e3 * total);
  return true;
}

const char* const KERNELS =
    "function intRec(int n, int x) : int {\n"
    "  int i = 0\n"
    "  while (i < n) { x = x * 1103515245 + 12345; x = x ^ (x >> 7); i++ }\n"
    "  return x\n"
    "}\n"
    "function poly(int n, float t) : float {\n"
    "  float acc = 0.0; float x = t\n"
    "  for (int i = 0; i < n; i++) { acc = ((acc * x + 1.5) * x - 0.25) * x + 0.125; x = x + 0.0000001 }\n"
    "  return acc\n"
    "}\n"
    "function lerp(int n, float s) : vec4f {\n"
    "  vec4f a = vec4f(1.0, 2.0, 3.0, 4.0); vec4f b = vec4f(s, 0.5, -1.0, 2.0); vec4f acc = vec4f(0.0)\n"
    "  for (int i = 0; i < n; i++) { acc = acc * 0.5 + (a + (b - a) * 0.25); a = a * 0.999 + acc * 0.001 }\n"
    "  return acc\n"
    "}\n";

__attribute__((noinline)) int cpp_int_rec(int n, int x) {
  for (int i = 0; i < n; i++) {
    x = int(uint32_t(x) * 1103515245u + 12345u);
    x = x ^ (x >> 7);
  }
  return x;
}

__attribute__((noinline)) float cpp_poly(int n, float t) {
  float acc = 0.0f, x = t;
  for (int i = 0; i < n; i++) {
    acc = ((acc * x + 1.5f) * x - 0.25f) * x + 0.125f;
    x = x + 0.0000001f;
  }
  return acc;
}

__attribute__((noinline)) __m128 cpp_lerp(int n, float s) {
  __m128 a = _mm_setr_ps(1, 2, 3, 4), b = _mm_setr_ps(s, 0.5f, -1, 2), acc = _mm_setzero_ps();
  const __m128 half = _mm_set1_ps(0.5f), quarter = _mm_set1_ps(0.25f), keep = _mm_set1_ps(0.999f),
               mix = _mm_set1_ps(0.001f);
  for (int i = 0; i < n; i++) {
    acc = _mm_add_ps(_mm_mul_ps(acc, half), _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), quarter)));
    a = _mm_add_ps(_mm_mul_ps(a, keep), _mm_mul_ps(acc, mix));
  }
  return acc;
}

template <class F>
double ns_per_pass(int n, F run) {
  double best = 1e30;
  for (int k = 0; k < 3; k++) {
    double t0 = cpu_seconds();
    run();
    double dt = (cpu_seconds() - t0) * 1e9 / n;
    if (dt < best) best = dt;
  }
  return best;
}

void report(const char* name, double zell, double cpp) {
  printf("%-28s Zell %7.3f ns/pass  C++ %7.3f ns/pass  ratio %5.2f\n", name, zell, cpp, zell / cpp);
}

bool same(__m128 a, __m128 b) { return memcmp(&a, &b, sizeof a) == 0; }

bool kernels() {
  Context c(KERNELS);
  Parser p;
  Translator t;
  if (!p.parse(c.symbols.get()) || !t.translate(c.symbols.get())) return false;
  std::unique_ptr<ZellCode> code;
  {
    AsmGen gen(c.symbols.get());
    code.reset(gen.generate());
  }
  if (!code) return false;
  ZellVM* vm = code->createVM();
  auto entry = [&](const char* name) { return uintptr_t(code->findFunction(name)->entry); };
  auto int_rec = reinterpret_cast<int (*)(ZellVM*, int, int)>(entry("intRec"));
  auto poly = reinterpret_cast<float (*)(ZellVM*, int, float)>(entry("poly"));
  auto lerp = reinterpret_cast<__m128 (*)(ZellVM*, int, float)>(entry("lerp"));
  const int n = 20000000;
  volatile int si = 0;
  volatile float sf = 0;
  __m128 sv = _mm_setzero_ps();
  bool ok = int_rec(vm, 1000, 7) == cpp_int_rec(1000, 7) && poly(vm, 1000, 0.3f) == cpp_poly(1000, 0.3f) &&
            same(lerp(vm, 1000, 0.7f), cpp_lerp(1000, 0.7f));
  if (!ok) printf("kernels: a Zell result differs from its C++ twin\n");
  report("int recurrence", ns_per_pass(n, [&] { si = int_rec(vm, n, 7); }), ns_per_pass(n, [&] { si = cpp_int_rec(n, 7); }));
  report("float polynomial", ns_per_pass(n, [&] { sf = poly(vm, n, 0.3f); }),
         ns_per_pass(n, [&] { sf = cpp_poly(n, 0.3f); }));
  report("vec4f lerp and multiply-add", ns_per_pass(n, [&] { sv = lerp(vm, n, 0.7f); }),
         ns_per_pass(n, [&] { sv = cpp_lerp(n, 0.7f); }));
  (void)sv;
  vm->destroy();
  return ok;
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  for (size_t bytes : {size_t(10) << 10, size_t(100) << 10, size_t(1) << 20})
    if (!compile_speed("loops", module_text(bytes), true)) return printf("compile of %zu bytes failed\n", bytes), 1;
  if (!compile_speed("generator", generator_module_text(size_t(100) << 10), false))
    return printf("compile of the generator-shaped module failed\n"), 1;
  return kernels() ? 0 : 1;
}
