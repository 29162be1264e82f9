// Statically typed Zell functions translated from source, lowered, compiled
// and called through C function pointers (the VM pointer first, as every
// script function takes it), against their expected results; and the compile
// errors of the lowering.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "misc/qy_heap.h"
#include "support/zellFiles.h"
#include "zell/asmgen.h"
#include "zell/asmgenCode.h"
#include "zell/encoder/encoder.h"
#include "zell/semanticRecords.h"

namespace {

// The function "f" of a one-module program, compiled.
struct Compiled {
  std::unique_ptr<ParsedSource> source;
  // AsmGen is given a raw pointer to source->symbols, so it is declared after source: members are
  // destroyed in reverse order, and the generator goes before the symbols.
  std::unique_ptr<AsmGen> g;
  void* block = nullptr;
  uint32_t size = 0;
  // Stays null on each early return of compile_f; the tests tell a refused program from a compiled
  // one by this field alone.
  void* entry = nullptr;

  // The mapped code goes first, so entry must not be called once this object is gone. A size of 0
  // is passed on as 1, so that the unmap call is never given an empty range.
  ~Compiled() {
    if (block) low_region_unmap(block, size ? size : 1);
  }
  std::string diags() const { return source->diags.joined(); }
};

// Takes the text through translation, lowering and encoding, stopping at the first stage that
// fails. The result is non-null even then and still owns the source, so diags() can explain the
// failure.
std::unique_ptr<Compiled> compile_f(const std::string& text) {
  auto c = std::make_unique<Compiled>();
  c->source = translate_source(text);
  if (!c->source->body) return c;
  AstFunc* f = nullptr;
  // There is no break, so if several functions are named f, the last one is compiled.
  for (AstNode* n : c->source->body->items)
    if (auto* fn = ast_as<AstFunc>(n); fn && fn->name.length == 1 && fn->name.chars[0] == 'f') f = fn;
  if (!f || c->source->symbols->errorCount) return c;
  c->g = std::make_unique<AsmGen>(c->source->symbols.get());
  // The label is made before lowering so that genScriptFunction can tie it to the start of f. Its
  // offset is known only after asmgen_code_block has laid out the code, hence the lookup at the
  // very end.
  int label = c->g->newLabel();
  if (!c->g->genScriptFunction(f->info, label)) return c;
  c->block = asmgen_code_block(*c->source->symbols, c->g->D, &c->size);
  if (c->block) c->entry = static_cast<uint8_t*>(c->block) + dasm_getpclabel(c->g->D, label);
  return c;
}

using IntFn = int (*)(void*, int, int);
using FloatFn = float (*)(void*, float, float);

// Some wants pin down language rules: a float 0.0 counts as true in a condition while an int 0 is
// false, and true == 1 is false because bool and int differ in type. Others trace the control
// flow: with b = 5, the continue case skips 2 and sums 0 + 1 + 3 + 4 = 8; with a = 4 and b = 1,
// the increments give x = 4, y = 2, a = 5, so 400 + 20 + 5 = 425.
TEST(ZellPrograms, IntFunctionsRun) {
  const struct {
    const char* source;
    int a, b, want;
  } cases[] = {
      {"function f(int a, int b) : int { return a * 3 + b - a / b }", 7, 2, 20},
      {"function f(int a, int b) : int { return a % b + (a << 2) + (a >> 1) + (~a & b) }", -7, 3, -7 % 3 + (-7 << 2) + (-7 >> 1) + (~-7 & 3)},
      {"function f(int a, int b) : int { if (a > b) { return 1 } else { return 2 } }", 5, 3, 1},
      {"function f(int a, int b) : int { if (a > b) { return 1 } else { return 2 } }", 3, 5, 2},
      {"function f(int a, int b) : int { int s = 0; int i = 0; while (i < b) { s += a; i++ } return s }", 6, 7, 42},
      {"function f(int a, int b) : int { int s = 0; for (int i = 0; i < b; i++) { if (i == 2) { continue } s = s + i } return s }",
       0, 5, 8},
      {"function f(int a, int b) : int { int s = 0; do { s += 10; a-- } while (a > 0); return s }", 0, 0, 10},
      {"function f(int a, int b) : int { int n = 0; for (int i = 0; i < 10; i++) { for (int j = 0; j < 10; j++) { if (j == b) { break } n++ } } return n }",
       0, 3, 30},
      {"function f(int a, int b) : int { int x = a++; int y = ++b; return x * 100 + y * 10 + a }", 4, 1, 425},
      {"function f(int a, int b) : int { float x = a; x = x / 2; return cast(x * 4 : int) }", 5, 0, 10},
      {"function f(int a, int b) : int { float x = a > b ? 1 : 2.5; return cast(x * 2 : int) }", 1, 2, 5},
      {"function f(int a, int b) : bool { float x = a; return a == x and a != b }", 3, 4, 1},
      {"function f(int a, int b) : bool { bool t = true; return t == 1 }", 0, 0, 0},
      {"function f(int a, int b) : bool { return not (a < b) or a == 0 }", 0, 9, 1},
      {"function f(int a, int b) : bool { float z = 0.0; if (z) { return true } return false }", 0, 0, 1},
      {"function f(int a, int b) : bool { if (a) { return true } return false }", 0, 0, 0},
      {"function f(int a, int b) : int { if (a < 0) { return -a } return a }", -9, 0, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto p = compile_f(c.source);
    ASSERT_NE(p->entry, nullptr) << p->diags();
    // Functions returning bool are called through IntFn too, so their result has to arrive as a
    // full int of 0 or 1. The VM pointer is null, so the cases must keep to code that runs without
    // a VM.
    EXPECT_EQ(reinterpret_cast<IntFn>(p->entry)(nullptr, c.a, c.b), c.want);
  }
}

TEST(ZellPrograms, FloatFunctionsRun) {
  const struct {
    const char* source;
    float a, b, want;
  } cases[] = {
      {"function f(float a, float b) : float { return a * b + 1 }", 1.5f, 2.0f, 4.0f},
      {"function f(float a, float b) : float { return a % b }", -6.0f, 2.0f, 0.0f},
      {"function f(float a, float b) : float { return a % b }", 7.5f, 2.0f, 1.5f},
      {"function f(float a, float b) : float { return -a / b }", 1.0f, 4.0f, -0.25f},
      {"function f(float a, float b) : float { int i = 3; return i + a }", 0.5f, 0.0f, 3.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto p = compile_f(c.source);
    ASSERT_NE(p->entry, nullptr) << p->diags();
    // The comparison is exact, so new cases need results a float holds exactly, as 1.5 or -0.25.
    // The remainder of -6 by 2 may come out as -0.0, which still equals 0.0.
    EXPECT_EQ(reinterpret_cast<FloatFn>(p->entry)(nullptr, c.a, c.b), c.want);
  }
}

// A case passes only if no entry was made and the expected text appears somewhere in the
// diagnostics, so other messages beside it go unnoticed.
TEST(ZellPrograms, LoweringErrors) {
  const struct {
    const char* source;
    const char* diag;
  } cases[] = {
      {"function f(float a) : int { int i = a; return i }", "use explicit cast to truncate float to int"},
      {"function f(int a) : int { break; return a }", "'break' outside of loop or switch statement"},
      {"function f(int a) : int { continue; return a }", "'continue' outside of loop"},
      // Five static types in one expression: an error, not an assertion.
      {"function f(int a) : int { local x = a == 1 ? 1 : a == 2 ? 2.0 : a == 3 ? \"s\" : a == 4 ? true : null; return a }",
       "codegen: too many result types in one expression"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto p = compile_f(c.source);
    EXPECT_EQ(p->entry, nullptr);
    EXPECT_NE(p->diags().find(c.diag), std::string::npos) << p->diags();
  }
}

// The lowering recurses as deep as the semantic pass lets an expression nest:
// the deepest chains it accepts (999 operands) compile and run, one operand
// more is refused.
TEST(ZellPrograms, DeepestExpressionsLowerAndRun) {
  // The source is head, then n - 1 copies of term, then tail. With a = 1 the sum of 999 operands
  // is 999; with a = 1 and b = 2, c is true, so the whole "and" chain holds and f returns 7.
  const struct {
    const char *head, *term, *tail;
    int want;  // the result of f(1, 2) with 999 operands
  } shapes[] = {{"return a", " + a", "", 999}, {"bool c = a < b; if (c", " and c", ") { return 7 } return 0", 7}};
  for (const auto& shape : shapes) {
    for (int n : {999, 1000}) {
      std::string src = std::string("function f(int a, int b) : int { ") + shape.head;
      // Starts at 1 because head already contains the first operand.
      for (int i = 1; i < n; i++) src += shape.term;
      src += std::string(shape.tail) + " }";
      SCOPED_TRACE(shape.term + std::to_string(n));
      auto p = compile_f(src);
      if (n == 1000) {
        EXPECT_EQ(p->entry, nullptr);
        EXPECT_NE(p->diags().find("ERROR: nesting too deep"), std::string::npos) << p->diags();
        // A refused program has no entry to call, so the run below is for 999 operands only.
        continue;
      }
      ASSERT_NE(p->entry, nullptr) << p->diags();
      EXPECT_EQ(reinterpret_cast<IntFn>(p->entry)(nullptr, 1, 2), shape.want);
    }
  }
}

}  // namespace
