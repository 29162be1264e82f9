// Compiled IR kernels against the same loops in C++ -O2, in the same run:
// an int recurrence, a float polynomial, a vec4f multiply-add chain over 20
// live vectors, and an integer loop with more live values than registers.
// Every loop carries its value from one pass to the next, so neither side
// vectorises. Prints ns per pass, the ratio compiled / C++ (goal: within 2x)
// and the code bytes per IR instruction.
#include <xmmintrin.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "misc/qy_heap.h"
#include "misc/qy_time.h"
#include "zell/asmgen.h"
#include "zell/asmgenCode.h"
#include "zell/encoder/encoder.h"
#include "zell/semanticRecords.h"
#include "zell/symbols.h"

namespace {

// One IR function under construction: f(n, ...) runs `body` n times over the
// loop-carried values and returns the first of them.
struct Kernel {
  ZellSymbols symbols{[](int, const char* text) { fprintf(stderr, "%s\n", text); }};
  // Holds a pointer to symbols, so it must stay declared after it: built later, destroyed first.
  AsmGen g{&symbols};
  void* block = nullptr;
  // Size of the whole block, as the unmap needs it; codeBytes counts only from the function's
  // label on.
  uint32_t size = 0;
  int instrs = 0;
  int codeBytes = 0;

  Kernel() {
    AstFunc* fn = symbols.make<AstFunc>();
    fn->name = symbols.copyString("kernel");
    fn->info = symbols.pool.make<FuncInfo>(fn);
    g.beginFunction(fn->info, nullptr, fn, 0);
  }
  // The pointer returned by compile() points into this block, so it must not be called once the
  // Kernel is gone.
  ~Kernel() {
    if (block) low_region_unmap(block, size);
  }
  uint16_t reg(uint32_t t) { return g.newVReg(t); }
  uint16_t op(IROp o, uint32_t t, uint16_t a, uint16_t b = 0) {
    uint16_t d = reg(t);
    g.emit(o, d, a, b);
    return d;
  }
  // Reads a parameter. Integer and vector parameters are numbered apart, ints from 1 and floats or
  // vectors from 0 in the kernels below: for f(int n, float x), n is int 1 and x is float 0.
  uint16_t get(uint32_t t, int i) {
    uint16_t r = reg(t);
    g.emitImm(t == RST_INT ? GETI : GETV, r, uint32_t(i));
    return r;
  }
  uint16_t cint(int32_t v) {
    uint16_t r = reg(RST_INT);
    g.emitImm(CINT, r, uint32_t(v));
    return r;
  }
  // The immediate carries the float's bit pattern, not its converted value: 0.5f goes in as
  // 0x3F000000.
  uint16_t cflp(float v) {
    uint32_t b;
    memcpy(&b, &v, 4);
    uint16_t r = reg(RST_FLOAT);
    g.emitImm(CFLP, r, b);
    return r;
  }

  // A counted loop around `body`, which maps the carried values to their next ones.
  void loop(uint16_t n, std::vector<uint16_t> init,
            const std::function<std::vector<uint16_t>(const std::vector<uint16_t>&)>& body) {
    // The entry block jumps to header, which tests i < n and goes to inner or done; inner jumps
    // back to header. The test comes first, so n = 0 returns the first initial value untouched.
    // Call this while the entry block is still current, since the phis name it as their first
    // predecessor.
    int header = g.newBlock(), inner = g.newBlock(), done = g.newBlock();
    uint16_t i0 = cint(0);
    g.jump(header);
    g.startBlock(header, nullptr);
    uint16_t i = reg(RST_INT);
    std::vector<uint16_t> carried;
    // Only the entry input is known here. The input from the back edge is added once the body has
    // been built.
    g.addPhi(i, IR_ENTRY_BLOCK, i0);
    for (uint16_t v : init) {
      carried.push_back(reg(g.regType(v)));
      g.addPhi(carried.back(), IR_ENTRY_BLOCK, v);
    }
    g.emitImm(TEST, op(CILT, RST_BOOL, i, n), 0);
    g.branch(inner, done);
    g.startBlock(inner, nullptr);
    std::vector<uint16_t> next = body(carried);
    uint16_t i1 = op(INC, RST_INT, i);
    // Read after body() has run, as the body may have started blocks of its own; the back edge
    // leaves from the last of them.
    int bodyEnd = g.curBlock;
    g.jump(header);
    // addPhi works on the current block, so header is made current again to receive the second
    // inputs.
    g.setCurBlock(header);
    g.addPhi(i, bodyEnd, i1);
    // body() must return at least as many values as it was given, in the same order.
    for (size_t k = 0; k < carried.size(); k++) g.addPhi(carried[k], bodyEnd, next[k]);
    g.startBlock(done, nullptr);
    g.resultReg = reg(g.regType(carried[0]));
    g.jump(IR_EXIT_BLOCK);
    IRBlock& exit = g.blocks[IR_EXIT_BLOCK];
    // The result reaches the exit block through a phi on the edge from done, so the jump that
    // makes this edge has to come first.
    exit.preds[exit.predIndex(done)].phis.push(IRPhiIn{g.resultReg, carried[0]});
  }

  template <class F>
  F compile() {
    // Counted before genFunction, so the figure is per instruction as the kernel wrote it, set-up
    // before the loop included. Call compile() once per Kernel: a second call would add to this
    // count and overwrite block.
    for (const IRInstr& in : g.instrs) instrs += in.op != NOP;
    int label = g.newLabel();
    if (!g.genFunction(label)) return nullptr;
    block = asmgen_code_block(symbols, g.D, &size);
    if (!block) return nullptr;
    int at = dasm_getpclabel(g.D, label);
    codeBytes = int(size) - at;
    return reinterpret_cast<F>(static_cast<uint8_t*>(block) + at);
  }
};

volatile uint32_t sink;  // keeps every result, so no call is dropped

// run() must itself make n passes; the fastest of five runs is divided by n. A best run of 3 ms
// over 2,000,000 passes gives 1.5 ns.
template <class F>
double ns_per_pass(F run, int n) {
  double best = 1e30;
  for (int rep = 0; rep < 5; rep++) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
    if (ns < best) best = ns;
  }
  return best;
}

void report(const char* name, double jit, double cpp, const Kernel& k) {
  printf("%-34s compiled %7.3f ns/pass  C++ %7.3f ns/pass  ratio %5.2f  %5.1f code bytes/IR instr\n", name, jit,
         cpp, jit / cpp, double(k.codeBytes) / k.instrs);
}

// x = x * 1103515245 + 12345; x ^= x >> 7 (logical)
__attribute__((noinline)) int cpp_int(int n, int x) {
  // Unsigned, so that the product wraps and the shift brings in zeros. From x = 7 the first pass
  // gives 3429651764, which is negative as an int and would shift in ones.
  uint32_t u = uint32_t(x);
  for (int i = 0; i < n; i++) {
    u = u * 1103515245u + 12345u;
    u ^= u >> 7;
  }
  return int(u);
}

// y = ((0.5x - 0.25)x + 0.125)x + 0.0625, then x = y * 0.75
__attribute__((noinline)) float cpp_poly(int n, float x) {
  for (int i = 0; i < n; i++) {
    // The result is compared with the kernel's for exact equality, so both must do the same
    // operations in the same order, each with its own rounding.
    float y = ((0.5f * x - 0.25f) * x + 0.125f) * x + 0.0625f;
    x = y * 0.75f;
  }
  return x;
}

// acc = lerp(acc, c[k], 0.5) * c[k+1] + c[k+2] over 20 live vectors
__attribute__((noinline)) __m128 cpp_vec(int n, __m128 acc, __m128 seed) {
  __m128 c[20];
  for (int k = 0; k < 20; k++) c[k] = _mm_add_ps(seed, _mm_set1_ps(float(k) * 0.01f));
  const __m128 half = _mm_set1_ps(0.5f);
  for (int i = 0; i < n; i++)
    for (int k = 0; k + 2 < 20; k += 3) {
      __m128 l = _mm_add_ps(acc, _mm_mul_ps(_mm_sub_ps(c[k], acc), half));
      acc = _mm_add_ps(_mm_mul_ps(l, c[k + 1]), c[k + 2]);
    }
  return acc;
}

// Sixteen int accumulators: s[k] = s[k] + s[(k+1) % 16] * 3
__attribute__((noinline)) int cpp_spill(int n, int x) {
  uint32_t s[16];
  for (int k = 0; k < 16; k++) s[k] = uint32_t(x + k);
  for (int i = 0; i < n; i++)
    for (int k = 0; k < 16; k++) s[k] = s[k] + s[(k + 1) % 16] * 3u;
  return int(s[0]);
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  const int N = 2000000;
  {
    Kernel k;
    uint16_t n = k.get(RST_INT, 1), x = k.get(RST_INT, 2);
    // Made before the loop, so the constants sit in the entry block and are not set again on each
    // pass.
    const uint16_t mul = k.cint(1103515245), add = k.cint(12345), shift = k.cint(7);
    k.loop(n, {x}, [&](const std::vector<uint16_t>& c) {
      uint16_t m = k.op(ADDI, RST_INT, k.op(MULI, RST_INT, c[0], mul), add);
      return std::vector<uint16_t>{k.op(XORI, RST_INT, m, k.op(SHR, RST_INT, m, shift))};
    });
    auto f = k.compile<int (*)(int, int)>();
    // A short run is checked against the C++ twin before any timing; a failed compile or a
    // different result ends the program with 1.
    if (!f || f(1000, 7) != cpp_int(1000, 7)) return printf("int recurrence: wrong result\n"), 1;
    report("int recurrence", ns_per_pass([&] { sink = f(N, 7); }, N), ns_per_pass([&] { sink = cpp_int(N, 7); }, N), k);
  }
  {
    Kernel k;
    uint16_t n = k.get(RST_INT, 1), x = k.get(RST_FLOAT, 0);
    const uint16_t c5 = k.cflp(0.5f), c25 = k.cflp(0.25f), c125 = k.cflp(0.125f), c0625 = k.cflp(0.0625f),
                   c75 = k.cflp(0.75f);
    k.loop(n, {x}, [&](const std::vector<uint16_t>& c) {
      uint16_t x0 = c[0];
      uint16_t y = k.op(SUBF, RST_FLOAT, k.op(MULF, RST_FLOAT, c5, x0), c25);
      y = k.op(ADDF, RST_FLOAT, k.op(MULF, RST_FLOAT, y, x0), c125);
      y = k.op(ADDF, RST_FLOAT, k.op(MULF, RST_FLOAT, y, x0), c0625);
      return std::vector<uint16_t>{k.op(MULF, RST_FLOAT, y, c75)};
    });
    auto f = k.compile<float (*)(int, float)>();
    if (!f || f(1000, 0.3f) != cpp_poly(1000, 0.3f)) return printf("float polynomial: wrong result\n"), 1;
    report("float polynomial", ns_per_pass([&] { sink = uint32_t(f(N, 0.3f)); }, N), ns_per_pass([&] { sink = uint32_t(cpp_poly(N, 0.3f)); }, N), k);
  }
  {
    Kernel k;
    uint16_t n = k.get(RST_INT, 1), acc = k.get(RST_VEC4F, 0), seed = k.get(RST_VEC4F, 1);
    std::vector<uint16_t> c;
    for (int j = 0; j < 20; j++)
      c.push_back(k.op(ADDV, RST_VEC4F, seed, k.op(F2V, RST_VEC4F, k.cflp(float(j) * 0.01f))));
    uint16_t half = k.op(F2V, RST_VEC4F, k.cflp(0.5f));
    k.loop(n, {acc}, [&](const std::vector<uint16_t>& v) {
      uint16_t a = v[0];
      for (int j = 0; j + 2 < 20; j += 3) {
        uint16_t l = k.op(ADDV, RST_VEC4F, a, k.op(MULV, RST_VEC4F, k.op(SUBV, RST_VEC4F, c[size_t(j)], a), half));
        a = k.op(ADDV, RST_VEC4F, k.op(MULV, RST_VEC4F, l, c[size_t(j) + 1]), c[size_t(j) + 2]);
      }
      return std::vector<uint16_t>{a};
    });
    auto f = k.compile<__m128 (*)(int, __m128, __m128)>();
    const __m128 a0 = _mm_set1_ps(0.1f), s0 = _mm_setr_ps(0.9f, 0.5f, 0.2f, -0.3f);
    // The mask has one bit per lane, so 15 means that all four are equal. A NaN lane would count
    // as different.
    if (!f || _mm_movemask_ps(_mm_cmpeq_ps(f(100, a0, s0), cpp_vec(100, a0, s0))) != 15)
      return printf("vec4f chain: wrong result\n"), 1;
    // A pass here is thirty vector operations, so a tenth of the passes is enough; the time is
    // divided by M, not N.
    const int M = N / 10;
    report("vec4f lerp/multiply-add, 20 live", ns_per_pass([&] { sink = uint32_t(_mm_cvtss_f32(f(M, a0, s0))); }, M),
           ns_per_pass([&] { sink = uint32_t(_mm_cvtss_f32(cpp_vec(M, a0, s0))); }, M), k);
  }
  {
    Kernel k;
    uint16_t n = k.get(RST_INT, 1), x = k.get(RST_INT, 2);
    std::vector<uint16_t> s;
    for (int j = 0; j < 16; j++) s.push_back(k.op(ADDI, RST_INT, x, k.cint(j)));
    k.loop(n, s, [&](const std::vector<uint16_t>& v) {
      // Starts as a copy and is overwritten entry by entry, so later entries see earlier updates
      // exactly as in cpp_spill.
      std::vector<uint16_t> next = v;
      for (int j = 0; j < 16; j++)
        next[size_t(j)] = k.op(ADDI, RST_INT, next[size_t(j)], k.op(MULI, RST_INT, next[size_t((j + 1) % 16)], k.cint(3)));
      return next;
    });
    auto f = k.compile<int (*)(int, int)>();
    if (!f || f(1000, 5) != cpp_spill(1000, 5)) return printf("spilling loop: wrong result\n"), 1;
    const int M = N / 10;
    report("int loop, 16 live (spills)", ns_per_pass([&] { sink = f(M, 5); }, M), ns_per_pass([&] { sink = cpp_spill(M, 5); }, M),
           k);
  }
  return 0;
}
