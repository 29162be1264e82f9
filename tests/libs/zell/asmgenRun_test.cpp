// Hand-built IR functions compiled by the back end and called through C
// function pointers: every arithmetic, comparison and conversion opcode with
// its edge values (differential against the constant folder where it folds),
// loops with phis, evictions and spills, edge swaps, the frame, and the
// run-time errors in a child process.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "misc/qy_heap.h"
#include "support/encFixture.h"
#include "zell/asmgen.h"
#include "zell/asmgenCode.h"
#include "zell/encoder/encoder.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellVM.h"
#include "zell/funcType.h"
#include "zell/semanticRecords.h"
#include "zell/symbols.h"
#include "zell/tokens.h"
#include "zell/translator.h"

namespace {

uint32_t bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// A host address as a CINT operand: the program lies in the low 2 GiB.
int32_t cint_value(uintptr_t address) { return int32_t(address); }

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// One compiled function: the back end that built it and its code block.
class IRRun : public ::testing::Test {
 public:
  std::vector<std::string> diags;
  ZellSymbols symbols{[this](int, const char* text) { diags.push_back(text); }};
  std::unique_ptr<AsmGen> g;
  std::vector<std::pair<void*, uint32_t>> codeBlocks;
  std::vector<uint8_t> lastCode;  // the last function's whole block, for objdump

  void TearDown() override {
    for (auto& [p, size] : codeBlocks) low_region_unmap(p, size ? size : 1);
  }

  void begin() {
    g = std::make_unique<AsmGen>(&symbols);
    AstFunc* fn = symbols.make<AstFunc>();
    fn->name = symbols.copyString("f");
    fn->info = symbols.pool.make<FuncInfo>(fn);
    fn->file = -1;  // no source position: run-time errors name "UNKNOWN"
    g->beginFunction(fn->info, nullptr, fn, 0);
  }
  uint16_t reg(uint32_t type) { return g->newVReg(type); }
  // A parameter in integer argument register i (1 = rdi) or xmm i.
  uint16_t param(uint32_t type, int i) {
    uint16_t r = reg(type);
    g->emitImm(type == RST_FLOAT || type == RST_VEC4F ? GETV : GETI, r, uint32_t(i));
    return r;
  }
  uint16_t cint(int32_t v) {
    uint16_t r = reg(RST_INT);
    g->emitImm(CINT, r, uint32_t(v));
    return r;
  }
  uint16_t op(IROp o, uint32_t type, uint16_t a, uint16_t b = 0) {
    uint16_t d = reg(type);
    g->emit(o, d, a, b);
    return d;
  }
  // Returns v: the result register is a phi of the exit block.
  void ret(uint16_t v) {
    if (g->resultReg == IR_NOREG) g->resultReg = reg(g->regType(v));
    int from = g->curBlock;
    g->jump(IR_EXIT_BLOCK);
    IRBlock& exit = g->blocks[IR_EXIT_BLOCK];
    exit.preds[exit.predIndex(from)].phis.push(IRPhiIn{g->resultReg, v});
  }
  // Compiles the function and returns its entry.
  template <class F>
  F compile() {
    int label = g->newLabel();
    bool ok = g->genFunction(label);
    std::string all;
    for (const std::string& d : diags) all += d + "\n";
    EXPECT_TRUE(ok) << all;
    if (!ok) return nullptr;
    uint32_t size = 0;
    void* block = asmgen_code_block(symbols, g->D, &size);
    EXPECT_NE(block, nullptr);
    if (!block) return nullptr;
    codeBlocks.push_back({block, size});
    int at = dasm_getpclabel(g->D, label);
    lastCode.assign(static_cast<uint8_t*>(block) + at, static_cast<uint8_t*>(block) + size);
    return reinterpret_cast<F>(static_cast<uint8_t*>(block) + at);
  }
  std::vector<std::string> code() { return disassemble(lastCode); }
  int count(const std::string& mnemonic) {
    int n = 0;
    for (const std::string& l : code()) n += l.rfind(mnemonic + " ", 0) == 0 || l == mnemonic;
    return n;
  }

  // int f(int a, int b) { return a <op> b; }
  using IntFn = int (*)(int, int);
  IntFn intFunction(IROp o, uint32_t resultType = RST_INT) {
    begin();
    uint16_t a = param(RST_INT, 1), b = param(RST_INT, 2);
    ret(op(o, resultType, a, b));
    return compile<IntFn>();
  }
  using FloatFn = float (*)(float, float);
  FloatFn floatFunction(IROp o) {
    begin();
    uint16_t a = param(RST_FLOAT, 0), b = param(RST_FLOAT, 1);
    ret(op(o, RST_FLOAT, a, b));
    return compile<FloatFn>();
  }
  using VecFn = __m128 (*)(__m128, __m128);
  VecFn vecFunction(IROp o) {
    begin();
    uint16_t a = param(RST_VEC4F, 0), b = param(RST_VEC4F, 1);
    ret(op(o, RST_VEC4F, a, b));
    return compile<VecFn>();
  }

  // The constant folder's answer for a binary operator on two atoms; null
  // when it does not fold.
  AstNode* fold(TokenKind k, AstNode* l, AstNode* r) {
    Translator t;
    t.symbols = &symbols;
    auto* b = new_node<AstBinOp>(symbols.pool, {});
    b->left = l;
    b->right = r;
    b->op = int32_t(k);
    AstNode* f = t.foldConstants(b);
    return f == b ? nullptr : f;
  }
  AstNode* atom(int32_t v) {
    auto* a = new_node<AstIntAtom>(symbols.pool, {});
    a->value = v;
    return a;
  }
  AstNode* atom(float v) {
    auto* a = new_node<AstFloatAtom>(symbols.pool, {});
    a->value = v;
    return a;
  }
};

TEST_F(IRRun, IntegerOpsAgreeWithTheFolder) {
  const struct {
    IROp op;
    TokenKind k;
  } ops[] = {{ADDI, TokenKind::PLUS},     {SUBI, TokenKind::MINUS},  {MULI, TokenKind::MUL},
             {DIVI, TokenKind::DIV},      {REMI, TokenKind::MOD},    {ANDI, TokenKind::BIT_AND},
             {ORI, TokenKind::BIT_OR},    {XORI, TokenKind::BIT_XOR}, {SHL, TokenKind::SHL},
             {SAR, TokenKind::SHR},       {SHR, TokenKind::USHR}};
  const std::pair<int32_t, int32_t> inputs[] = {{7, 2}, {-7, 2}, {7, -2}, {6, 2}, {-6, 2}, {1, 33}, {-1, 33},
                                                {INT32_MAX, 1}, {INT32_MIN, 1}, {0x12345678, 0x0F0F0F0F},
                                                {INT32_MIN, 31}, {100000, 100000}};
  for (const auto& o : ops) {
    IntFn f = intFunction(o.op);
    ASSERT_NE(f, nullptr) << IR_OP_INFO[o.op].mnemonic;
    for (auto [a, b] : inputs) {
      AstNode* want = fold(o.k, atom(a), atom(b));
      ASSERT_NE(want, nullptr);
      EXPECT_EQ(f(a, b), ast_cast<AstIntAtom>(want)->value) << IR_OP_INFO[o.op].mnemonic << " " << a << ", " << b;
    }
  }
  EXPECT_EQ(intFunction(DIVI)(-7, 2), -3);
  EXPECT_EQ(intFunction(REMI)(-7, 2), -1);
  EXPECT_EQ(intFunction(SHL)(1, 33), 2) << "the count is taken modulo 32";
}

TEST_F(IRRun, UnaryIntegerOps) {
  const struct {
    IROp op;
    int32_t in, out;
  } cases[] = {
      {NOT, 5, 0},   {NOT, 0, 1},     {NOT, INT32_MIN, 0}, {BOOL, -7, 1},         {BOOL, 0, 0},
      {BOOL, 1, 1},  {INC, 41, 42},   {DEC, INT32_MIN, INT32_MAX}, {BNOT, 0, -1}, {NEGI, 5, -5},
      {NEGI, INT32_MIN, INT32_MIN}, {MOV, 1, 1}, {MOV, 0, 0},
  };
  for (const auto& c : cases) {
    begin();
    ret(op(c.op, c.op == NOT || c.op == BOOL ? RST_BOOL : RST_INT, param(RST_INT, 1)));
    auto f = compile<int (*)(int)>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f(c.in), c.out) << IR_OP_INFO[c.op].mnemonic << " " << c.in;
  }
}

// Every float operation bit for bit against the folder, the remainder on the
// inputs where rounding a shifted quotient went wrong, and the signs, zeros,
// infinities and NaNs of floor.
TEST_F(IRRun, FloatOpsAgreeWithTheFolderBitForBit) {
  const struct {
    IROp op;
    TokenKind k;
  } ops[] = {{ADDF, TokenKind::PLUS}, {SUBF, TokenKind::MINUS}, {MULF, TokenKind::MUL}, {DIVF, TokenKind::DIV},
             {REMF, TokenKind::MOD}};
  const std::pair<float, float> inputs[] = {
      {5.5f, 2}, {-5.5f, 2}, {5.5f, -2}, {6, 2}, {-6, 2}, {10, 2}, {9, 3}, {-9, 3}, {1e10f, 3}, {-1e10f, 3},
      {7, 0.5f}, {0.3f, 1}, {-0.3f, 1}, {-0.0f, 1}, {0.0f, -1}, {1, 0}, {-1, 0}, {0, 0}, {Inf, 2}, {2, Inf},
      {-2, Inf}, {NaN, 2}, {2, NaN}, {16777217.0f, 1}, {8388609.5f, 1}, {3e9f, 7}, {-3e9f, 7}, {1e-40f, 1},
      {-1e-40f, 1}, {1e30f, 1e-10f},
  };
  for (const auto& o : ops) {
    FloatFn f = floatFunction(o.op);
    ASSERT_NE(f, nullptr);
    for (auto [a, b] : inputs) {
      AstNode* want = fold(o.k, atom(a), atom(b));
      ASSERT_NE(want, nullptr);
      EXPECT_EQ(bits(f(a, b)), bits(ast_cast<AstFloatAtom>(want)->value))
          << IR_OP_INFO[o.op].mnemonic << " " << a << ", " << b << " gives " << f(a, b);
    }
  }
  FloatFn rem = floatFunction(REMF);
  EXPECT_EQ(rem(5.5f, 2), 1.5f);
  EXPECT_EQ(rem(-5.5f, 2), 0.5f);
  EXPECT_EQ(rem(5.5f, -2), -0.5f);
  EXPECT_EQ(rem(6, 2), 0.0f);
  EXPECT_EQ(rem(-6, 2), 0.0f);
  EXPECT_EQ(rem(9, 3), 0.0f);
  EXPECT_EQ(rem(1e10f, 3), 1e10f - 3 * floorf(1e10f / 3));

  begin();
  ret(op(NEGF, RST_FLOAT, param(RST_FLOAT, 0)));
  auto neg = compile<float (*)(float)>();
  EXPECT_EQ(bits(neg(0.0f)), bits(0.0f)) << "0 - a: +0.0 stays +0.0";
  EXPECT_EQ(neg(2.5f), -2.5f);
}

TEST_F(IRRun, VectorOpsOnEveryLane) {
  const __m128 a = _mm_setr_ps(5.5f, -5.5f, 1e10f, -0.0f), b = _mm_setr_ps(2, 2, 3, 1);
  auto lanes = [](__m128 v) {
    std::vector<uint32_t> out(4);
    _mm_storeu_ps(reinterpret_cast<float*>(out.data()), v);
    return out;
  };
  std::vector<uint32_t> la = lanes(a), lb = lanes(b);
  auto fa = [&](int i) { float f; memcpy(&f, &la[size_t(i)], 4); return f; };
  auto fb = [&](int i) { float f; memcpy(&f, &lb[size_t(i)], 4); return f; };
  const struct {
    IROp op;
    std::function<uint32_t(int)> lane;
  } cases[] = {
      {ADDV, [&](int i) { return bits(fa(i) + fb(i)); }},
      {SUBV, [&](int i) { return bits(fa(i) - fb(i)); }},
      {MULV, [&](int i) { return bits(fa(i) * fb(i)); }},
      {DIVV, [&](int i) { return bits(fa(i) / fb(i)); }},
      {REMV, [&](int i) { return bits(fa(i) - fb(i) * floorf(fa(i) / fb(i))); }},
      {ANDV, [&](int i) { return la[size_t(i)] & lb[size_t(i)]; }},
      {ORV, [&](int i) { return la[size_t(i)] | lb[size_t(i)]; }},
      {XORV, [&](int i) { return la[size_t(i)] ^ lb[size_t(i)]; }},
      {UNPL, [&](int i) { return i % 2 ? lb[size_t(i / 2)] : la[size_t(i / 2)]; }},
  };
  for (const auto& c : cases) {
    VecFn f = vecFunction(c.op);
    ASSERT_NE(f, nullptr);
    std::vector<uint32_t> got = lanes(f(a, b));
    for (int i = 0; i < 4; i++) EXPECT_EQ(got[size_t(i)], c.lane(i)) << IR_OP_INFO[c.op].mnemonic << " lane " << i;
  }
  begin();
  ret(op(NEGV, RST_VEC4F, param(RST_VEC4F, 0)));
  std::vector<uint32_t> neg = lanes(compile<__m128 (*)(__m128)>()(a));
  EXPECT_EQ(neg, (std::vector<uint32_t>{bits(-5.5f), bits(5.5f), bits(-1e10f), bits(0.0f)}));
}

TEST_F(IRRun, ComparisonsGiveZeroOrOne) {
  const struct {
    IROp op;
    int32_t a, b, want;
  } ints[] = {{CIEQ, 3, 3, 1}, {CIEQ, 3, 4, 0}, {CILE, -1, 0, 1}, {CILE, 0, 0, 1}, {CILE, 1, 0, 0},
              {CILT, INT32_MIN, INT32_MAX, 1}, {CILT, 0, 0, 0}, {CILT, 0, -1, 0}};
  for (const auto& c : ints) EXPECT_EQ(intFunction(c.op, RST_BOOL)(c.a, c.b), c.want) << IR_OP_INFO[c.op].mnemonic;
  const struct {
    IROp op;
    TokenKind k;
    float a, b;
    int want;
  } floats[] = {{CFEQ, TokenKind::EQ, 1, 1, 1}, {CFEQ, TokenKind::EQ, 1, 2, 0}, {CFEQ, TokenKind::EQ, 0.0f, -0.0f, 1},
                {CFLE, TokenKind::LE, 1, 2, 1}, {CFLE, TokenKind::LE, 2, 2, 1}, {CFLE, TokenKind::LE, 3, 2, 0},
                {CFLT, TokenKind::LT, 1, 2, 1}, {CFLT, TokenKind::LT, 2, 2, 0}, {CFLT, TokenKind::LT, -Inf, Inf, 1},
                // An unordered compare sets zero and carry: 1 for all three.
                {CFEQ, TokenKind::EQ, NaN, 1, 1}, {CFLE, TokenKind::LE, 1, NaN, 1}, {CFLT, TokenKind::LT, NaN, NaN, 1}};
  for (const auto& c : floats) {
    begin();
    uint16_t a = param(RST_FLOAT, 0), b = param(RST_FLOAT, 1);
    ret(op(c.op, RST_BOOL, a, b));
    auto f = compile<int (*)(float, float)>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f(c.a, c.b), c.want) << IR_OP_INFO[c.op].mnemonic << " " << c.a << ", " << c.b;
    if (std::isnan(c.a) || std::isnan(c.b)) continue;
    AstNode* folded = fold(c.k, atom(c.a), atom(c.b));
    ASSERT_NE(folded, nullptr);
    EXPECT_EQ(ast_cast<AstBoolAtom>(folded)->value, c.want) << "folder " << IR_OP_INFO[c.op].mnemonic;
  }
  const struct {
    __m128 a, b;
    int want;
  } vecs[] = {{_mm_setr_ps(1, 2, 3, 4), _mm_setr_ps(1, 2, 3, 4), 1},
              {_mm_setr_ps(1, 2, 3, 4), _mm_setr_ps(1, 2, 3, 5), 0},
              {_mm_setr_ps(0.0f, 2, 3, 4), _mm_setr_ps(-0.0f, 2, 3, 4), 1},
              {_mm_setr_ps(1, NaN, 3, 4), _mm_setr_ps(1, NaN, 3, 4), 0}};
  begin();
  uint16_t a = param(RST_VEC4F, 0), b = param(RST_VEC4F, 1);
  ret(op(CVEQ, RST_BOOL, a, b));
  auto cveq = compile<int (*)(__m128, __m128)>();
  ASSERT_NE(cveq, nullptr);
  for (const auto& c : vecs) EXPECT_EQ(cveq(c.a, c.b), c.want);
}

TEST_F(IRRun, Conversions) {
  begin();
  ret(op(F2I, RST_INT, param(RST_FLOAT, 0)));
  auto f2i = compile<int (*)(float)>();
  ASSERT_NE(f2i, nullptr);
  EXPECT_EQ(f2i(2.9f), 2);
  EXPECT_EQ(f2i(-2.9f), -2);
  EXPECT_EQ(f2i(NaN), INT32_MIN);
  EXPECT_EQ(f2i(3e9f), INT32_MIN);
  begin();
  ret(op(I2F, RST_FLOAT, param(RST_INT, 1)));
  auto i2f = compile<float (*)(int)>();
  EXPECT_EQ(i2f(-7), -7.0f);
  EXPECT_EQ(i2f(16777217), 16777216.0f);
  begin();
  ret(op(I2V, RST_VEC4F, param(RST_INT, 1)));
  __m128 v = compile<__m128 (*)(int)>()(3);
  EXPECT_EQ(_mm_movemask_ps(_mm_cmpeq_ps(v, _mm_set1_ps(3))), 15);
  begin();
  ret(op(F2V, RST_VEC4F, param(RST_FLOAT, 0)));
  v = compile<__m128 (*)(float)>()(-1.5f);
  EXPECT_EQ(_mm_movemask_ps(_mm_cmpeq_ps(v, _mm_set1_ps(-1.5f))), 15);
}

// sum = 0; for (i = 0; i < n; i++) sum += i * k: two phis in the loop header.
TEST_F(IRRun, LoopWithPhis) {
  begin();
  uint16_t n = param(RST_INT, 1), k = param(RST_INT, 2);
  uint16_t i0 = cint(0), s0 = cint(0);
  int header = g->newBlock(), body = g->newBlock(), done = g->newBlock();
  g->jump(header);
  g->startBlock(header, nullptr);
  uint16_t i = reg(RST_INT), s = reg(RST_INT);
  g->addPhi(i, IR_ENTRY_BLOCK, i0);
  g->addPhi(s, IR_ENTRY_BLOCK, s0);
  uint16_t c = op(CILT, RST_BOOL, i, n);
  g->emitImm(TEST, c, 0);
  g->branch(body, done);
  g->startBlock(body, nullptr);
  uint16_t s1 = op(ADDI, RST_INT, s, op(MULI, RST_INT, i, k));
  uint16_t i1 = op(INC, RST_INT, i);
  g->jump(header);
  g->setCurBlock(header);
  g->addPhi(i, body, i1);
  g->addPhi(s, body, s1);
  g->startBlock(done, nullptr);
  ret(s);
  auto f = compile<int (*)(int, int)>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f(0, 3), 0);
  EXPECT_EQ(f(10, 3), 135);
  EXPECT_EQ(f(1000, 1), 499500);
}

// Fifteen integer values live at once: one more than there are registers.
TEST_F(IRRun, FifteenLiveIntegersEvict) {
  begin();
  uint16_t x = param(RST_INT, 1);
  std::vector<uint16_t> v;
  for (int k = 0; k < 15; k++) v.push_back(op(ADDI, RST_INT, x, cint(k * k)));
  uint16_t sum = v[14];
  for (int k = 13; k >= 0; k--) sum = op(MULI, RST_INT, op(ADDI, RST_INT, sum, v[size_t(k)]), cint(3));
  ret(sum);
  auto f = compile<int (*)(int)>();
  ASSERT_NE(f, nullptr);
  for (int in : {0, 5, -100}) {
    uint32_t want = uint32_t(in + 14 * 14);
    for (int k = 13; k >= 0; k--) want = (want + uint32_t(in + k * k)) * 3;
    EXPECT_EQ(uint32_t(f(in)), want) << in;
  }
  EXPECT_EQ(g->maxIReg, MAX_IREG);
  EXPECT_GT(g->frameUnits, 0) << "a value was spilled";
}

// Seventeen vec4f values live at once: one goes to an aligned 16-byte slot.
TEST_F(IRRun, SeventeenLiveVectorsSpillAligned) {
  begin();
  uint16_t x = param(RST_VEC4F, 0);
  std::vector<uint16_t> v;
  for (int k = 0; k < 17; k++) v.push_back(op(ADDV, RST_VEC4F, x, op(I2V, RST_VEC4F, cint(k))));
  uint16_t sum = v[16];
  for (int k = 15; k >= 0; k--) sum = op(MULV, RST_VEC4F, op(ADDV, RST_VEC4F, sum, v[size_t(k)]), x);
  ret(sum);
  auto f = compile<__m128 (*)(__m128)>();
  ASSERT_NE(f, nullptr);
  const float in[4] = {1, -1, 0.5f, 2};
  float want[4];
  for (int l = 0; l < 4; l++) {
    float s = in[l] + 16;
    for (int k = 15; k >= 0; k--) s = (s + (in[l] + float(k))) * in[l];
    want[l] = s;
  }
  float got[4];
  _mm_storeu_ps(got, f(_mm_loadu_ps(in)));
  for (int l = 0; l < 4; l++) EXPECT_EQ(bits(got[l]), bits(want[l])) << l;
  bool aligned = false;
  for (const std::string& l : code())
    aligned |= l.rfind("movaps XMMWORD PTR [rsp", 0) == 0 || (l.rfind("movaps xmm", 0) == 0 && l.find("[rsp") != l.npos);
  EXPECT_TRUE(aligned) << "spilled with an aligned move";
}

// a, b = b, a on every pass: the back edge is one exchange. With all sixteen
// vector registers live, two vectors swap with three xorps.
TEST_F(IRRun, EdgeSwapsAreOneExchange) {
  begin();
  uint16_t n = param(RST_INT, 1), a0 = param(RST_INT, 2), b0 = param(RST_INT, 3);
  int header = g->newBlock(), body = g->newBlock(), done = g->newBlock();
  uint16_t i0 = cint(0);
  g->jump(header);
  g->startBlock(header, nullptr);
  uint16_t i = reg(RST_INT), a = reg(RST_INT), b = reg(RST_INT);
  g->addPhi(i, IR_ENTRY_BLOCK, i0);
  g->addPhi(a, IR_ENTRY_BLOCK, a0);
  g->addPhi(b, IR_ENTRY_BLOCK, b0);
  g->emitImm(TEST, op(CILT, RST_BOOL, i, n), 0);
  g->branch(body, done);
  g->startBlock(body, nullptr);
  uint16_t i1 = op(INC, RST_INT, i);
  g->jump(header);
  g->setCurBlock(header);
  g->addPhi(i, body, i1);
  g->addPhi(a, body, b);
  g->addPhi(b, body, a);
  g->startBlock(done, nullptr);
  ret(op(SUBI, RST_INT, a, b));
  auto f = compile<int (*)(int, int, int)>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f(0, 10, 3), 7);
  EXPECT_EQ(f(1, 10, 3), -7);
  EXPECT_EQ(f(5, 10, 3), -7);
  EXPECT_EQ(count("xchg"), 1);

  begin();
  uint16_t m = param(RST_INT, 1);
  uint16_t x0 = param(RST_VEC4F, 0), y0 = param(RST_VEC4F, 1);
  std::vector<uint16_t> others;
  for (int k = 0; k < 14; k++) others.push_back(op(I2V, RST_VEC4F, cint(k + 1)));
  header = g->newBlock(), body = g->newBlock(), done = g->newBlock();
  uint16_t j0 = cint(0);
  g->jump(header);
  g->startBlock(header, nullptr);
  uint16_t j = reg(RST_INT), x = reg(RST_VEC4F), y = reg(RST_VEC4F);
  g->addPhi(j, IR_ENTRY_BLOCK, j0);
  g->addPhi(x, IR_ENTRY_BLOCK, x0);
  g->addPhi(y, IR_ENTRY_BLOCK, y0);
  g->emitImm(TEST, op(CILT, RST_BOOL, j, m), 0);
  g->branch(body, done);
  g->startBlock(body, nullptr);
  uint16_t j1 = op(INC, RST_INT, j);
  g->jump(header);
  g->setCurBlock(header);
  g->addPhi(j, body, j1);
  g->addPhi(x, body, y);
  g->addPhi(y, body, x);
  g->startBlock(done, nullptr);
  uint16_t r = op(SUBV, RST_VEC4F, x, y);
  for (uint16_t o : others) r = op(ADDV, RST_VEC4F, r, o);
  ret(r);
  auto h = compile<__m128 (*)(int, __m128, __m128)>();
  ASSERT_NE(h, nullptr);
  float got[4];
  _mm_storeu_ps(got, h(3, _mm_set1_ps(10), _mm_set1_ps(3)));
  EXPECT_EQ(got[0], -7.0f + 105.0f);
  _mm_storeu_ps(got, h(2, _mm_set1_ps(10), _mm_set1_ps(3)));
  EXPECT_EQ(got[0], 7.0f + 105.0f);
  EXPECT_EQ(count("xorps"), 3);
}

// The prologue saves only what the body used and reserves no frame it does
// not need.
TEST_F(IRRun, FrameSavesOnlyWhatIsUsed) {
  const struct {
    int live;  // values live at once, the result register besides
    std::vector<std::string> pushes;
    bool frame;
  } cases[] = {
      {8, {"push rbp"}, false},
      {9, {"push rbp", "push rbx"}, false},
      {12, {"push rbp", "push rbx", "push r12", "push r13", "push r14"}, false},
      {16, {"push rbp", "push rbx", "push r12", "push r13", "push r14", "push r15"}, true},
  };
  for (const auto& c : cases) {
    begin();
    std::vector<uint16_t> v;
    for (int k = 0; k < c.live; k++) v.push_back(cint(k + 1));
    uint16_t sum = v[0];
    for (int k = 1; k < c.live; k++) sum = op(ADDI, RST_INT, sum, v[size_t(k)]);
    ret(sum);
    auto f = compile<int (*)()>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f(), c.live * (c.live + 1) / 2);
    std::vector<std::string> pushes;
    bool sub = false;
    for (const std::string& l : code()) {
      if (l.rfind("push ", 0) == 0) pushes.push_back(l);
      sub |= l.rfind("sub rsp", 0) == 0;
    }
    EXPECT_EQ(pushes, c.pushes) << c.live;
    EXPECT_EQ(sub, c.frame) << c.live;
  }
}

TEST_F(IRRun, RunTimeErrorsNameTheirPosition) {
  const int module = symbols.addSourceFile("gen/tree.zell");
  struct Case {
    const char* what;
    std::function<void(IRRun&)> build;
    std::string text;
  };
  const Case cases[] = {
      {"division by zero", [](IRRun& t) { t.ret(t.op(DIVI, RST_INT, t.param(RST_INT, 1), t.param(RST_INT, 2))); },
       "UNKNOWN(0,0): ERROR: division by zero"},
      {"overflow", [](IRRun& t) { t.ret(t.op(REMI, RST_INT, t.param(RST_INT, 1), t.param(RST_INT, 2))); },
       "UNKNOWN(0,0): ERROR: integer overflow in division"},
      {"thrown at a position",
       [module](IRRun& t) {
         auto* at = new_node<AstNone>(t.symbols.pool, AstPos{int16_t(module), 12, 7});
         t.g->emitPtr(SLOC, 0, at);
         t.g->emitPtr(THRW, 0, t.symbols.copyString("no such key in the table").chars);
         t.ret(t.param(RST_INT, 1));
       },
       "gen/tree.zell(12,7): ERROR: no such key in the table"},
      {"thrown with an empty message",
       [](IRRun& t) {
         t.g->emitPtr(THRW, 0, "");
         t.ret(t.param(RST_INT, 1));
       },
       "UNKNOWN(0,0): ERROR: "},
  };
  for (const Case& c : cases) {
    begin();
    c.build(*this);
    auto f = compile<int (*)(int, int)>();
    ASSERT_NE(f, nullptr) << c.what;
    int a = c.what[0] == 'o' ? INT32_MIN : 7, b = c.what[0] == 'o' ? -1 : 0;
    std::string pattern;
    for (char ch : c.text) {
      if (strchr("().[]*+?{}|^$\\", ch)) pattern += '\\';
      pattern += ch;
    }
    EXPECT_EXIT(f(a, b), ::testing::ExitedWithCode(100), pattern) << c.what;
    if (c.what[0] != 't') {
      EXPECT_EQ(f(a, c.what[0] == 'o' ? 2 : 3), c.what[0] == 'o' ? 0 : 2) << c.what;
    }
  }
}

// Loads of counted fields add a reference, stores add one for the field, a
// dying counted parameter drops its own, KILR and DELR drop one, and the last
// drop frees the object through the runtime.
TEST_F(IRRun, ReferenceCounts) {
  ZellVM* vm = ZellVM::create(nullptr);
  ZellString* s = vm->newString("counted", 7);  // ours
  ASSERT_EQ(s->refCount, 1);
  struct Holder {
    uint32_t other;
    uint32_t field;
  };
  auto* holders = static_cast<Holder*>(dlmalloc(3 * sizeof(Holder)));
  ASSERT_LT(reinterpret_cast<uintptr_t>(holders), 0x80000000u);
  auto h32 = [&](int k) { return uint32_t(reinterpret_cast<uintptr_t>(&holders[k])); };
  memset(holders, 0, 3 * sizeof(Holder));

  begin();  // ZellString* load(Holder*): LDI of a counted field
  uint16_t h = param(RST_INT, 1);
  uint16_t v = reg(RST_STRING);
  g->emit(LDI, v, h, 4);
  ret(v);
  auto load = compile<uint32_t (*)(uint32_t)>();
  begin();  // void store(Holder*, ZellString*): STI, then the parameter dies
  h = param(RST_INT, 1);
  uint16_t p = param(RST_STRING, 2);
  g->emit(STI, h, p, 4);
  ret(cint(0));
  auto store = compile<int (*)(uint32_t, uint32_t)>();
  begin();  // void kill(Holder*): KILR
  h = param(RST_INT, 1);
  g->emitImm(KILR, h, 4);
  ret(cint(0));
  auto kill = compile<int (*)(uint32_t)>();
  begin();  // void drop(ZellString*): DELR, then the parameter dies
  p = param(RST_STRING, 1);
  g->emitImm(DELR, p, 0);
  ret(cint(0));
  auto drop = compile<int (*)(uint32_t)>();
  ASSERT_TRUE(load && store && kill && drop);

  const uint32_t s32 = pack_ptr32(s);
  holders[0].field = s32;
  s->addRef();                       // the field's
  EXPECT_EQ(load(h32(0)), s32);      // the loaded value is returned: the caller's now
  EXPECT_EQ(s->refCount, 3);
  s->addRef();                       // handed to the callee
  store(h32(1), s32);
  EXPECT_EQ(holders[1].field, s32);
  EXPECT_EQ(s->refCount, 4) << "one for the field, the parameter's dropped";
  s->addRef();
  drop(s32);
  EXPECT_EQ(s->refCount, 3) << "DELR and the dying parameter drop one each";
  kill(h32(1));
  kill(h32(0));
  EXPECT_EQ(s->refCount, 1);
  holders[2].field = s32;  // our last reference moves into a field
  kill(h32(2));            // count 0: the runtime frees the string
  ZellString* again = vm->newString("counted", 7);
  EXPECT_EQ(again->refCount, 1) << "a fresh string: the interned one was freed";
  again->delRef();
  holders[0].field = 0;
  kill(h32(0));            // a null field: nothing to drop
  dlfree(holders);
  vm->destroy();
}

// Byte strings: null is the empty string, bytes compare unsigned, an equal
// prefix leaves the lengths to decide; against the folder where both are texts.
TEST_F(IRRun, StringComparisons) {
  ZellVM* vm = ZellVM::create(nullptr);
  auto compiled = [&](IROp o) {
    begin();
    uint16_t a = param(RST_STRING, 1), b = param(RST_STRING, 2);
    ret(op(o, RST_BOOL, a, b));
    return compile<int (*)(uint32_t, uint32_t)>();
  };
  auto csle = compiled(CSLE), cslt = compiled(CSLT);
  ASSERT_TRUE(csle && cslt);
  const struct {
    const char *a, *b;
    int lt, le;
  } cases[] = {{"", "a", 1, 1},     {"a", "", 0, 0},        {"", "", 0, 1},       {"ab", "abc", 1, 1},
               {"b", "abc", 0, 0}, {"abc", "abc", 0, 1},   {"abd", "abc", 0, 0}, {"\x80", "\x7f", 0, 0},
               {"a\x80", "a\x81", 1, 1}};
  for (const auto& c : cases) {
    // Each call hands the callee one reference of each argument.
    ZellString* a = vm->newString(c.a, -1);
    ZellString* b = vm->newString(c.b, -1);
    for (int k = 0; k < 2; k++) {
      if (a) a->addRef();
      if (b) b->addRef();
    }
    EXPECT_EQ(cslt(pack_ptr32(a), pack_ptr32(b)), c.lt) << c.a << " < " << c.b;
    EXPECT_EQ(csle(pack_ptr32(a), pack_ptr32(b)), c.le) << c.a << " <= " << c.b;
    if (a) {
      EXPECT_EQ(a->refCount, 1 + (a == b));
    }
    for (ZellString* s : {a, b})
      if (s) s->delRef();
    if (!*c.a || !*c.b) continue;
    for (auto [k, want] : {std::pair{TokenKind::LT, c.lt}, std::pair{TokenKind::LE, c.le}}) {
      auto* la = new_node<AstStrAtom>(symbols.pool, {});
      auto* lb = new_node<AstStrAtom>(symbols.pool, {});
      la->text = symbols.copyString(c.a);
      lb->text = symbols.copyString(c.b);
      AstNode* folded = fold(k, la, lb);
      ASSERT_NE(folded, nullptr);
      EXPECT_EQ(ast_cast<AstBoolAtom>(folded)->value, want) << "folder " << c.a << ", " << c.b;
    }
  }
  vm->destroy();
}

// A dynamic parameter arrives as one eightbyte (tag low, payload high): its
// truth follows the tag, and when it dies a counted payload loses the
// reference the caller handed over and a box is freed.
TEST_F(IRRun, DynamicParameterTestedAndReleased) {
  begin();
  uint16_t v = param(RST_DYNAMIC, 1);
  g->emitImm(TEST, v, 0);
  uint16_t d = reg(RST_BOOL);
  g->emitImm(SETB, d, 0);
  ret(d);
  auto truth = compile<int (*)(uint64_t)>();
  ASSERT_NE(truth, nullptr);
  auto raw = [](uint32_t tag, uint32_t payload) { return uint64_t(tag) | uint64_t(payload) << 32; };
  const struct {
    uint32_t tag, payload;
    int want;
  } cases[] = {{ZT_NULL, 0, 0},     {ZT_INT, 0, 0},      {ZT_INT, 5, 1},   {ZT_INT, 0x80000000u, 1},
               {ZT_BOOL, 0, 0},     {ZT_BOOL, 1, 1},     {ZT_ENTITY_ID, 0, 0}, {ZT_FLOAT, 0, 1},
               {ZT_FUNCTION, 0, 1}};
  for (const auto& c : cases) EXPECT_EQ(truth(raw(c.tag, c.payload)), c.want) << std::hex << c.tag << " " << c.payload;

  ZellVM* vm = ZellVM::create(nullptr);
  ZellString* s = vm->newString("payload", 7);
  s->addRef();  // handed to the callee
  EXPECT_EQ(truth(raw(ZT_STRING, pack_ptr32(s))), 1);
  EXPECT_EQ(s->refCount, 1) << "the dying parameter dropped its reference";
  EXPECT_EQ(truth(raw(ZT_VEC4F, pack_ptr32(vm->allocVec4f(_mm_set1_ps(1))))), 1);
  EXPECT_EQ(truth(raw(ZT_TIMER, pack_ptr32(vm->allocInt64(7)))), 1);
  s->delRef();
  vm->destroy();
}

// Natives called from compiled code: six integer registers then the stack,
// eight vector registers then the stack, rsp 16-aligned at every call, the
// caller removing the argument area, the result bound from rax or xmm0.
int native_misaligned = 0;
int native_ints(int a, int b, int c, int d, int e, int f, int g, int h) {
  native_misaligned += reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) % 16 != 0;
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}
float native_floats(float a, float b, float c, float d, float e, float f, float g, float h, float i, int k) {
  native_misaligned += reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) % 16 != 0;
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i + float(k);
}

TEST_F(IRRun, NativeCallsSeeTheirArgumentsAndAnAlignedStack) {
  begin();
  uint16_t x = param(RST_INT, 1);
  std::vector<uint16_t> args;
  for (int k = 0; k < 8; k++) args.push_back(op(ADDI, RST_INT, x, cint(k)));
  uint16_t live = op(MULI, RST_INT, x, cint(1000));  // lives across both calls
  uint16_t fn = cint(int32_t(reinterpret_cast<uintptr_t>(&native_ints)));
  g->emitImm(PSHI, args[7], 8);
  g->emitImm(PSHI, args[6], 0);
  g->emit(PREP, 0);
  for (int k = 0; k < 6; k++) g->emitImm(PASI, args[size_t(k)], uint32_t(k + 1));
  g->emitImm(CALN, fn, 16);
  uint16_t r1 = reg(RST_INT);
  g->emitImm(GETI, r1, 0);
  // nine floats and an int: xmm0..xmm7, then the ninth float on the stack, the int in rdi
  std::vector<uint16_t> fl;
  for (int k = 0; k < 9; k++) fl.push_back(op(I2F, RST_FLOAT, op(ADDI, RST_INT, x, cint(k))));
  uint16_t fn2 = cint(int32_t(reinterpret_cast<uintptr_t>(&native_floats)));
  g->emitImm(PSHF, fl[8], 0);  // the area is rounded to 16 bytes
  g->emit(PREP, 0);
  for (int k = 0; k < 8; k++) g->emitImm(PASV, fl[size_t(k)], uint32_t(k));
  g->emitImm(PASI, r1, 1);
  g->emitImm(CALN, fn2, 16);
  uint16_t r2 = reg(RST_FLOAT);
  g->emitImm(GETV, r2, 0);
  ret(op(ADDI, RST_INT, op(F2I, RST_INT, r2), live));
  auto f = compile<int (*)(int)>();
  ASSERT_NE(f, nullptr);
  for (int in : {0, 3, -20}) {
    int ints = 0;
    for (int k = 0; k < 8; k++) ints += (k + 1) * (in + k);
    float floats = float(ints);
    for (int k = 0; k < 9; k++) floats += float(k + 1) * float(in + k);
    EXPECT_EQ(f(in), int(floats) + in * 1000) << in;
  }
  EXPECT_EQ(native_misaligned, 0);
}

}  // namespace

// Dynamic fields: a load copies (one more reference, or a new box), a store
// copies again, the loaded value releases its copy when it dies, KILD releases
// the field; a dynamic stack parameter is loaded without a copy, as it owns
// its value already.
TEST_F(IRRun, DynamicFieldsAreCopiedAndKilled) {
  struct Holder {
    uint32_t other[2];
    ZellRawValue field;
  };
  constexpr uint32_t FIELD = offsetof(Holder, field);
  begin();  // void copy(Holder* from, Holder* to)
  uint16_t from = param(RST_INT, 1), to = param(RST_INT, 2);
  uint16_t v = reg(RST_DYNAMIC);
  g->emit(LDD, v, from, FIELD);
  g->emit(STD, to, v, FIELD);
  ret(cint(0));
  auto copy = compile<int (*)(uint32_t, uint32_t)>();
  begin();  // void kill(Holder* h)
  uint16_t h = param(RST_INT, 1);
  g->emitImm(KILD, h, FIELD);
  ret(cint(0));
  auto kill = compile<int (*)(uint32_t)>();
  begin();  // void fromStack(Holder* to, int, int, int, int, int, dynamic v): v on the stack
  to = param(RST_INT, 1);
  v = reg(RST_DYNAMIC);
  g->emit(LDD, v, IR_BP_REG, 0);
  g->emit(STD, to, v, FIELD);
  ret(cint(0));
  auto fromStack = compile<int (*)(uint32_t, int, int, int, int, int, uint64_t)>();
  ASSERT_TRUE(copy && kill && fromStack);

  ZellVM* vm = ZellVM::create(nullptr);
  ZellString* s = vm->newString("dynamic", 7);  // ours
  auto* holders = static_cast<Holder*>(dlmalloc(2 * sizeof(Holder)));
  ASSERT_LT(reinterpret_cast<uintptr_t>(holders), 0x80000000u);
  memset(holders, 0, 2 * sizeof(Holder));
  auto h32 = [&](int k) { return uint32_t(reinterpret_cast<uintptr_t>(&holders[k])); };
  auto raw = [](ZellRawValue r) { return uint64_t(r.tag) | uint64_t(r.payload) << 32; };
  // A new value that the receiver owns.
  auto make = [&](uint32_t tag) -> ZellRawValue {
    switch (tag) {
      case ZT_STRING: s->addRef(); return {tag, pack_ptr32(s)};
      case ZT_VEC4F: return {tag, pack_ptr32(vm->allocVec4f(_mm_setr_ps(1, 2, 3, 4)))};
      case ZT_TIMER: return {tag, pack_ptr32(vm->allocInt64(1234567890123))};
      case ZT_INT: return {tag, 77};
    }
    return {ZT_NULL, 0};
  };
  // The receiver's copy: the same reference or an equal box of its own.
  auto expectCopy = [&](ZellRawValue got, ZellRawValue of) {
    EXPECT_EQ(got.tag, of.tag);
    if (of.tag == ZT_VEC4F) {
      EXPECT_NE(got.payload, of.payload);
      EXPECT_EQ(memcmp(unpack_ptr32<ZellVec4fBox>(got.payload), unpack_ptr32<ZellVec4fBox>(of.payload), 16), 0);
    } else if (of.tag == ZT_TIMER) {
      EXPECT_NE(got.payload, of.payload);
      EXPECT_EQ(unpack_ptr32<ZellTimerBox>(got.payload)->value, 1234567890123);
    } else {
      EXPECT_EQ(got.payload, of.payload);
    }
  };
  for (uint32_t tag : {uint32_t(ZT_NULL), uint32_t(ZT_INT), uint32_t(ZT_STRING), uint32_t(ZT_VEC4F), uint32_t(ZT_TIMER)}) {
    SCOPED_TRACE(tag);
    holders[0].field = make(tag);
    copy(h32(0), h32(1));
    expectCopy(holders[1].field, holders[0].field);
    EXPECT_EQ(s->refCount, tag == ZT_STRING ? 3 : 1) << "ours and one per field";
    kill(h32(1));
    EXPECT_EQ(s->refCount, tag == ZT_STRING ? 2 : 1);
    ZellRawValue passed = make(tag);
    fromStack(h32(1), 0, 0, 0, 0, 0, raw(passed));
    expectCopy(holders[1].field, holders[0].field);
    if (tag == ZT_VEC4F || tag == ZT_TIMER) {
      EXPECT_NE(holders[1].field.payload, passed.payload);
    }
    EXPECT_EQ(s->refCount, tag == ZT_STRING ? 3 : 1) << "the parameter's reference dropped when it died";
    kill(h32(1));
    kill(h32(0));
    EXPECT_EQ(s->refCount, 1);
  }
  dlfree(holders);
  s->delRef();
  vm->destroy();
}

// What the natives below were handed.
struct SeenArgs {
  ZellRawValue values[3];
  int count;
};
SeenArgs seen_dynamic, seen_variadic, seen_dispatch;
int seen_misaligned;
ZellString* seen_result;  // what the natives return through the result area

ZellRawValue unpack_raw(uint64_t v) { return {uint32_t(v), uint32_t(v >> 32)}; }
void note_alignment() { seen_misaligned += reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) % 16 != 0; }

// Owns its two dynamic arguments: keeps what it saw, then releases them.
void native_dynamic(ZellRawValue* area, uint64_t a, int, int, int, int, uint64_t b) {
  note_alignment();
  seen_dynamic.values[0] = unpack_raw(a);
  seen_dynamic.values[1] = unpack_raw(b);
  for (ZellRawValue v : {seen_dynamic.values[0], seen_dynamic.values[1]}) ZellDynamic::releaseRaw(v.tag, v.payload);
  seen_result->addRef();
  *area = {ZT_STRING, pack_ptr32(seen_result)};
}

// A variadic native: the caller owns and releases the array. Counts of
// successive calls go to successive decimal digits.
void native_variadic(const ZellRawValue* args, int count) {
  note_alignment();
  seen_variadic.count = seen_variadic.count * 10 + count;
  for (int k = 0; k < count && k < 3; k++) seen_variadic.values[k] = args[k];
}

// A dispatch entry: the six register words are unused, the rest is the stack
// the caller pushed. The caller releases the arguments.
void dispatch_entry(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, ZellRawValue* area, uint64_t self,
                    uint64_t vm, uint64_t count, uint64_t a0, uint64_t a1, uint64_t a2) {
  note_alignment();
  seen_dispatch.count = int(count) + (self ? 1000 : 0) + (vm == 77 ? 0 : 2000);
  seen_dispatch.values[0] = unpack_raw(a0);
  seen_dispatch.values[1] = unpack_raw(a1);
  seen_dispatch.values[2] = unpack_raw(a2);
  seen_result->addRef();
  *area = {ZT_STRING, pack_ptr32(seen_result)};
}

// Dynamic arguments in a register and on the stack are copies the callee
// owns, a dynamic result arrives in the caller's area; a variadic native sees
// its array and count and the caller releases the array afterwards; a
// dispatch call passes its argument copies and releases them itself.
TEST_F(IRRun, DynamicArgumentsResultsVarargsAndDispatch) {
  struct Holder {
    ZellRawValue field;
  };
  auto* holder = static_cast<Holder*>(dlmalloc(sizeof(Holder) + sizeof(ZellFuncDesc)));
  ASSERT_LT(reinterpret_cast<uintptr_t>(holder), 0x80000000u);
  auto* desc = reinterpret_cast<ZellFuncDesc*>(holder + 1);
  memset(desc, 0, sizeof *desc);
  desc->dispatch = uint32_t(reinterpret_cast<uintptr_t>(&dispatch_entry));
  ASSERT_LT(reinterpret_cast<uintptr_t>(&dispatch_entry), 0x80000000u);
  auto address = [](auto* p) { return cint_value(reinterpret_cast<uintptr_t>(p)); };

  // int calls(Holder* h, dynamic x, dynamic y, int vm): all three calls.
  begin();
  uint16_t h = param(RST_INT, 1), x = param(RST_DYNAMIC, 2), y = param(RST_DYNAMIC, 3), vmw = param(RST_INT, 4);
  uint16_t r = reg(RST_DYNAMIC);
  g->emitImm(DRET, r, 0);
  g->emitImm(PSHD, y, 0);
  g->emit(PREP, 0);
  g->emitImm(PASA, r, 1);
  g->emitImm(PASI, x, 2);
  for (int k = 3; k <= 6; k++) g->emitImm(PASI, h, uint32_t(k));
  g->emitImm(CALN, cint(address(&native_dynamic)), 16);
  g->emit(STD, h, r, 0);
  uint16_t v = reg(RST_INT);
  g->emitImm(VARG, v, 2);
  g->emit(STD, v, x, 0);
  g->emit(STD, v, y, 8);
  uint16_t two = cint(2);
  g->emit(PREP, 0);
  g->emitImm(PASI, v, 1);
  g->emitImm(PASI, two, 2);
  g->emitImm(CALN, cint(address(&native_variadic)), 0);
  g->emit(DARG, 0);
  g->emitImm(VARG, reg(RST_INT), 0);  // a second variadic call without extras
  uint16_t zero = cint(0);
  g->emit(PREP, 0);
  g->emitImm(PASI, zero, 1);
  g->emitImm(PASI, zero, 2);
  g->emitImm(CALN, cint(address(&native_variadic)), 0);
  g->emit(DARG, 0);
  g->emitImm(KILD, h, 0);
  uint16_t r2 = reg(RST_DYNAMIC);
  // The dispatch frame: result area, this, VM, count, then y, x, y.
  for (int k = 2; k >= 0; k--) g->emitImm(PSHD, k == 1 ? x : y, uint32_t(32 + 8 * k));
  g->emitImm(PSHI, cint(3), 24);
  g->emitImm(PSHI, vmw, 16);
  g->emitImm(PSHI, cint(0), 8);
  g->emitImm(DRET, r2, 0);
  g->emitImm(PSHA, r2, 0);
  g->emitImm(DISP, cint(address(desc)), 3);
  g->emit(STD, h, r2, 0);
  ret(cint(5));
  auto calls = compile<int (*)(uint32_t, uint64_t, uint64_t, int)>();
  ASSERT_NE(calls, nullptr);

  ZellVM* vm = ZellVM::create(nullptr);
  ZellString* s = vm->newString("argument", 8);
  seen_result = vm->newString("result", 6);
  auto raw = [](ZellRawValue v) { return uint64_t(v.tag) | uint64_t(v.payload) << 32; };
  for (uint32_t tag : {uint32_t(ZT_INT), uint32_t(ZT_STRING), uint32_t(ZT_VEC4F)}) {
    SCOPED_TRACE(tag);
    memset(holder, 0, sizeof *holder);
    // x and y are handed over: the callee owns them.
    auto make = [&]() -> ZellRawValue {
      if (tag == ZT_STRING) {
        s->addRef();
        return {tag, pack_ptr32(s)};
      }
      if (tag == ZT_VEC4F) return {tag, pack_ptr32(vm->allocVec4f(_mm_setr_ps(1, 2, 3, 4)))};
      return {tag, 42};
    };
    ZellRawValue xv = make(), yv = make();
    seen_dynamic = seen_variadic = seen_dispatch = {};
    seen_misaligned = 0;
    EXPECT_EQ(calls(uint32_t(reinterpret_cast<uintptr_t>(holder)), raw(xv), raw(yv), 77), 5);
    EXPECT_EQ(seen_misaligned, 0);
    EXPECT_EQ(seen_variadic.count, 20) << "two values, then none";
    EXPECT_EQ(seen_dispatch.count, 3) << "three arguments, no this, the VM";
    // What each callee saw: the value itself, a box as a box of its own.
    auto expectArg = [&](ZellRawValue got, ZellRawValue of) {
      EXPECT_EQ(got.tag, of.tag);
      if (tag == ZT_VEC4F) {
        EXPECT_NE(got.payload, of.payload);
      } else {
        EXPECT_EQ(got.payload, of.payload);
      }
    };
    expectArg(seen_dynamic.values[0], xv);
    expectArg(seen_dynamic.values[1], yv);
    expectArg(seen_variadic.values[0], xv);
    expectArg(seen_variadic.values[1], yv);
    expectArg(seen_dispatch.values[0], yv);
    expectArg(seen_dispatch.values[1], xv);
    expectArg(seen_dispatch.values[2], yv);
    EXPECT_EQ(holder->field.tag, uint32_t(ZT_STRING));
    EXPECT_EQ(holder->field.payload, pack_ptr32(seen_result));
    EXPECT_EQ(s->refCount, 1) << "every copy released, the parameters too";
    EXPECT_EQ(seen_result->refCount, 2) << "ours and the field's; the two areas released";
    ZellDynamic::releaseRaw(holder->field.tag, holder->field.payload);
  }
  s->delRef();
  seen_result->delRef();
  dlfree(holder);
  vm->destroy();
}

// The entry binds every parameter where the caller put it: the result-area
// address and the VM first, integer and vector registers, then the stack area
// left to right (a vec4f 16-aligned), read through the frame base.
TEST_F(IRRun, EntryBindsParametersWhereTheCallerPutThem) {
  g = std::make_unique<AsmGen>(&symbols);
  AstFunc* fn = symbols.make<AstFunc>();
  fn->name = symbols.copyString("entry");
  fn->file = -1;
  fn->returnType = RST_DYNAMIC;
  const uint32_t types[] = {RST_INT,   RST_FLOAT, RST_INT,   RST_FLOAT, RST_INT,   RST_FLOAT,
                            RST_INT,   RST_FLOAT, RST_INT,   RST_FLOAT, RST_FLOAT, RST_FLOAT,
                            RST_FLOAT, RST_FLOAT, RST_VEC4F, RST_DYNAMIC};
  for (uint32_t t : types) {
    auto* p = new_node<AstFuncParam>(symbols.pool, {});
    p->type = t;
    p->name = symbols.copyString("p");
    fn->params.append(symbols.pool, p);
  }
  fn->info = symbols.pool.make<FuncInfo>(fn);
  DynArray<uint32_t> bad;
  fn->info->ftype = make_func_type(symbols.pool, fn, nullptr, {}, &bad);
  ASSERT_EQ(bad.num, 0);
  g->beginFunction(fn->info, nullptr, fn, 0);
  EXPECT_EQ(g->genFuncEntry(), 6) << "an int, a float, a vec4f and a dynamic on the stack: 48 bytes";
  // Every parameter goes to the block the VM word points at; the dynamic
  // one becomes the result.
  std::vector<uint16_t> values;
  for (uint16_t r = 0; r < g->vregs.num; r++)
    if (r > IR_THIS_REG && r != g->resultReg) values.push_back(r);
  ASSERT_EQ(values.size(), std::size(types));
  int ints = 0, floats = 0;
  for (uint16_t v : values) {
    switch (g->regType(v)) {
      case RST_INT: g->emit(STI, IR_VM_REG, v, uint16_t(4 * ints++)); break;
      case RST_FLOAT: g->emit(STF, IR_VM_REG, v, uint16_t(20 + 4 * floats++)); break;
      case RST_VEC4F: g->emit(STV, IR_VM_REG, v, 64); break;
      default: g->emit(STD, g->resultReg, v, 0);
    }
  }
  g->jump(IR_EXIT_BLOCK);
  using EntryFn = ZellRawValue* (*)(ZellRawValue*, void*, int, float, int, float, int, float, int, float, int, float,
                                    float, float, float, float, __m128, uint64_t);
  auto f = compile<EntryFn>();
  ASSERT_NE(f, nullptr);

  ZellVM* vm = ZellVM::create(nullptr);
  ZellString* s = vm->newString("param", 5);
  s->addRef();  // handed to the callee
  // The VM word is 32 bits wide: the block lies in low memory.
  auto* out = static_cast<uint32_t*>(dlmalloc(20 * sizeof(uint32_t)));
  ASSERT_LT(reinterpret_cast<uintptr_t>(out), 0x80000000u);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(out) % 16, 0u);
  memset(out, 0, 20 * sizeof(uint32_t));
  ZellRawValue area{};
  ZellRawValue* got = f(&area, out, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f,
                        _mm_setr_ps(10, 20, 30, 40), uint64_t(ZT_STRING) | uint64_t(pack_ptr32(s)) << 32);
  EXPECT_EQ(got, &area) << "the result area's address comes back in rax";
  for (int k = 0; k < 5; k++) EXPECT_EQ(int(out[k]), k + 1);
  for (int k = 0; k < 9; k++) EXPECT_EQ(out[5 + k], bits(1.5f + float(k))) << k;
  for (int k = 0; k < 4; k++) EXPECT_EQ(out[16 + k], bits(10.f * float(k + 1))) << k;
  EXPECT_EQ(area.tag, uint32_t(ZT_STRING));
  EXPECT_EQ(area.payload, pack_ptr32(s));
  EXPECT_EQ(s->refCount, 2) << "ours and the result's; the parameter's dropped";
  s->delRef();
  s->delRef();
  dlfree(out);
  vm->destroy();
}

namespace {

// Tables and arrays through their opcodes: an entry inserted (TNEW),
// overwritten (TSET) and read back (TGET); elements appended (APND) and
// addressed (AIND); each failing check ends the process with its message.
TEST_F(IRRun, TableAndArrayOpcodes) {
  ZellVM* vm = ZellVM::create(nullptr);
  using Fn = int (*)(ZellVM*, int, int);
  // f(vm, a, b): built by `body` from the two int parameters; returns an int.
  auto build = [&](const std::function<uint16_t(uint16_t, uint16_t)>& body) {
    begin();
    g->emitImm(GETI, IR_VM_REG, 1);
    uint16_t a = param(RST_INT, 2), b = param(RST_INT, 3);
    ret(body(a, b));
    return compile<Fn>();
  };
  auto dyn = [&](uint16_t i) { return op(I2D, RST_DYNAMIC, i); };
  auto table = [&](uint16_t key, uint16_t value) {
    uint16_t t = reg(RST_TABLE);
    g->emitImm(NEWT, t, 1);
    g->emit(TNEW, t, key, value);
    return t;
  };
  auto get = [&](uint16_t t, uint16_t key) {
    uint16_t d = reg(RST_DYNAMIC);
    g->emit(TGET, d, t, key);
    return op(D2I, RST_INT, d);
  };
  auto array = [&]() {
    uint16_t arr = reg(RST_ARRAY);
    g->emitImm(NEWA, arr, 3);
    for (int v : {10, 20, 30}) g->emit(APND, arr, dyn(cint(v)));
    return arr;
  };
  auto element = [&](uint16_t arr, uint16_t index) {
    uint16_t at = op(AIND, RST_INT, arr, index);
    uint16_t d = reg(RST_DYNAMIC);
    g->emit(LDD, d, at, 0);
    return op(D2I, RST_INT, d);
  };
  // t = {a: b}; t[a] = b + 1; return t[a]
  Fn overwrite = build([&](uint16_t a, uint16_t b) {
    uint16_t k = dyn(a), t = table(k, dyn(b));
    g->emit(TSET, t, k, dyn(op(INC, RST_INT, b)));
    return get(t, k);
  });
  Fn lookup = build([&](uint16_t a, uint16_t b) { return get(table(dyn(a), dyn(a)), dyn(b)); });
  Fn assign = build([&](uint16_t a, uint16_t b) {
    g->emit(TSET, table(dyn(a), dyn(a)), dyn(b), dyn(b));
    return a;
  });
  Fn nullKey = build([&](uint16_t a, uint16_t) {
    uint16_t n = reg(RST_DYNAMIC);
    g->emitImm(CNUL, n, 0);
    table(n, dyn(a));
    return a;
  });
  Fn nullTable = build([&](uint16_t a, uint16_t) { return get(cint(0), dyn(a)); });
  Fn index = build([&](uint16_t a, uint16_t) { return element(array(), a); });
  Fn nullArray = build([&](uint16_t a, uint16_t) { return element(cint(0), a); });
  ASSERT_TRUE(overwrite && lookup && assign && nullKey && nullTable && index && nullArray);

  for (int i : {0, 1, 2}) EXPECT_EQ(index(vm, i, 0), 10 * (i + 1));
  EXPECT_EQ(assign(vm, 5, 5), 5);
  EXPECT_EQ(lookup(vm, 5, 5), 5);
  EXPECT_EQ(overwrite(vm, 5, 7), 8);
  const struct {
    Fn f;
    int a, b;
    const char* message;
  } deaths[] = {
      {lookup, 5, 6, "no such key in the table"},   {assign, 5, 6, "no such key in the table"},
      {nullKey, 1, 0, "invalid key type"},          {nullTable, 1, 0, "indexing a null table"},
      {index, -1, 0, "array index out of bounds"},  {index, 3, 0, "array index out of bounds"},
      {nullArray, 0, 0, "indexing a null array"},
  };
  for (const auto& d : deaths)
    EXPECT_EXIT(d.f(vm, d.a, d.b), ::testing::ExitedWithCode(100), std::string("UNKNOWN\\(0,0\\): ERROR: ") + d.message)
        << d.message;
  vm->destroy();
}

}  // namespace
