// IR building and the four passes on generated functions: a chain of diamonds
// and loops over a few locals, so phis propagate through every block. The
// figure to watch is ns/instr at each size (nanoseconds per instruction are microseconds per
// 1,000): flat means linear.
#include <benchmark/benchmark.h>

#include "../../benchMain.h"
#include "zell/codegenUtil.h"
#include "zell/semanticRecords.h"
#include "zell/symbols.h"

namespace {

struct Generated {
  ZellSymbols symbols{[](int, const char*) {}};
  AstFunc* fn;
  AstVarDecl* locals[3];

  Generated() {
    fn = symbols.make<AstFunc>();
    fn->name = symbols.copyString("bench");
    fn->info = symbols.pool.make<FuncInfo>(fn);
    for (AstVarDecl*& d : locals) {
      d = symbols.make<AstVarDecl>();
      d->name = symbols.copyString("v");
      d->type = RST_INT;
    }
  }
};

uint16_t constant(CodeGen& cg, int32_t v) {
  uint16_t r = cg.newVReg(RST_INT, 1);
  cg.emitImm(CINT, r, uint32_t(v));
  return r;
}

// One diamond (4 blocks) and every fourth time a loop around it: about
// 10 instructions per 4 blocks.
void build_function(CodeGen& cg, Generated& g, int blocks) {
  cg.beginIR(g.fn->info, nullptr, g.fn, 0);
  for (AstVarDecl* d : g.locals) cg.setLocalValue(d, constant(cg, 1));
  AstNode* at = g.fn;
  for (int k = 0; cg.blocks.num < blocks; k++) {
    int head = cg.newBlock();
    cg.jump(head);
    cg.startBlock(head, at);
    AstVarDecl* x = g.locals[k % 3];
    AstVarDecl* y = g.locals[(k + 1) % 3];
    uint16_t sum = cg.newVReg(RST_INT);
    cg.emit(ADDI, sum, cg.getLocalValue(x, RST_INT, at), cg.getLocalValue(y, RST_INT, at));
    cg.setLocalValue(x, sum);
    cg.emit(TEST, sum);
    int thenB = cg.newBlock(), elseB = cg.newBlock(), join = cg.newBlock();
    cg.branch(thenB, elseB);
    cg.startBlock(thenB, at);
    uint16_t twice = cg.newVReg(RST_INT);
    cg.emit(ADDI, twice, sum, sum);
    cg.setLocalValue(y, twice);
    cg.jump(join);
    cg.startBlock(elseB, at);
    cg.jump(join);
    cg.startBlock(join, at);
    uint16_t cond = cg.newVReg(RST_INT);
    cg.emit(CILT, cond, cg.getLocalValue(y, RST_INT, at), sum);
    cg.emit(TEST, cond);
    int after = cg.newBlock();
    cg.branch(k % 4 == 3 ? head : after, after);
    cg.startBlock(after, at);
  }
  cg.jump(IR_EXIT_BLOCK);
}

void BM_BuildAndPasses(benchmark::State& state) {
  Generated g;
  CodeGen cg(&g.symbols);
  int64_t instrs = 0;
  for (auto _ : state) {
    build_function(cg, g, int(state.range(0)));
    cg.finishIR();
    instrs += cg.instrs.num;
  }
  if (g.symbols.errorCount) state.SkipWithError("the generated function did not pass");
  state.counters["instrs"] = double(cg.instrs.num);
  state.counters["ns/instr"] =
      benchmark::Counter(double(instrs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 16,000 blocks is about the register limit for this shape.
BENCHMARK(BM_BuildAndPasses)->Arg(1000)->Arg(4000)->Arg(10000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
