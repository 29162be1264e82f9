// The compile diagnostics of the lowering, each from the smallest source that
// reaches it: the exact lines, in order, and no program made.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/zellFiles.h"
#include "zell/asmgen.h"
#include "zell/runtime/zellCode.h"

namespace {

// One row of the table: a whole script and the text its compilation must report. The comparison is
// on the full string, so a changed word, a shifted column or an extra line fails the row.
struct Golden {
  const char* source;
  // Each line is a severity, a bar, then the position and message; 2 goes with ERROR and 1 with
  // WARNING, and a newline separates the lines. The column counts from 1 and points just past a
  // token: in "function f() { break }" the word break fills columns 16 to 20, so the error stands
  // at (1,21).
  const char* diags;  // the lines after "main.zell" positions, as joined
};

// Rows mix errors of the semantic pass with errors of the lowering, and the text alone tells which
// stage spoke. Each row needs at least one error, because the test also demands that no code comes
// out. Where one fault yields several lines, their order counts: the failed table initializer
// gives its castTo error first and the rbranch warning second.
const Golden GOLDEN[] = {
    {"function f() { break }", "2|main.zell(1,21): ERROR: 'break' outside of loop or switch statement"},
    {"function f() { continue }", "2|main.zell(1,24): ERROR: 'continue' outside of loop"},
    {"function f(int a) { switch (a) { case 1: a = 2 } }",
     "2|main.zell(1,27): ERROR: codegen: unexpected SWITCH while generating statement"},
    {"function f(int a) { cast(a : float) }",
     "2|main.zell(1,25): ERROR: codegen: unexpected CAST while generating statement"},
    {"function f(float a) : int { int i = a; return i }",
     "2|main.zell(1,38): ERROR: use explicit cast to truncate float to int"},
    {"function f(d) { table t = d }",
     "2|main.zell(1,28): ERROR: codegen: unexpected type 00000800 in castTo\n"
     "1|main.zell(1,28): WARNING: rbranch value type: 0000FFFC"},
    // One error for a failed initial value: the local's later reads report nothing more.
    {"function f(d) : int { table t = d; if (t) { return 1 } return 0 }",
     "2|main.zell(1,34): ERROR: codegen: unexpected type 00000800 in castTo\n"
     "1|main.zell(1,34): WARNING: rbranch value type: 0000FFFC"},
    {"function f(d) : int { int i = d + 1; return i }",
     "2|main.zell(1,34): ERROR: codegen: unexpected type 00000100 in toInt\n"
     "2|main.zell(1,34): ERROR: use explicit cast to truncate float to int"},
    {"function f(string s) : float { float x = s; return x }",
     "2|main.zell(1,43): ERROR: can't convert type 00000080 to float"},
    {"function f(bool b) : vec4f { vec4f v = b; return v }",
     "2|main.zell(1,41): ERROR: can't convert type 00000008 to vec4f"},
    {"class A { int n = 1 }\nclass B { int m = 2 }\nfunction f(A a) : int { B b = a; return 1 }",
     "2|main.zell(3,32): ERROR: codegen: class 'A' is not related to 'B'"},
    {"class A { int n = 1 }\nfunction f() : int { A a = 5; return 1 }",
     "2|main.zell(2,29): ERROR: codegen: invalid type 00000010 in cast to instance of 'A'"},
    {"global int g = 1\nfunction f() { g = 2 }", "2|main.zell(2,18): ERROR: codegen: global lvalues are not supported yet"},
    {"global int g = 1\nfunction f() : int { return g }",
     "2|main.zell(2,30): ERROR: codegen: global rvalues are not supported yet"},
    {"class A { function m() : int { return 1 } }\nfunction f(A a) { a.m = 1 }",
     "2|main.zell(2,26): ERROR: codegen: unexpected type 00002000 in castTo\n"
     "1|main.zell(2,26): WARNING: rbranch value type: 00000010"},
    {"function f(int a) { cast(a : int) = 1 }",
     "2|main.zell(1,25): ERROR: codegen: unexpected CAST while generating lvalue expression"},
    {"function f(d) : int { return d.x }",
     "2|main.zell(1,33): ERROR: codegen: unexpected object type 0000FFFC in fetchMethod\n"
     "2|main.zell(1,33): ERROR: codegen: unexpected object type 0000FFFC in fetchLValue"},
    {"function f(array a) { a.nope() }",
     "2|main.zell(1,29): ERROR: array has no method 'nope'\n2|main.zell(1,29): ERROR: unknown method 'nope'"},
    {"function f(d) : int { return d[1] }", "2|main.zell(1,32): ERROR: codegen: dynamic lookup is not implemented yet"},
    {"function f(string s) : int { s++; return 1 }", "2|main.zell(1,33): ERROR: expected integer or dynamic l-value"},
    {"function f(bool b) : int { return -b }", "2|main.zell(1,36): ERROR: invalid type for negation"},
    {"function g() { }\nfunction f() { return g() }",
     "2|main.zell(2,22): ERROR: function return type is 'void', can't return a value"},
    // The semantic pass finds a missing value first (the lowering's own check is below).
    {"function f() : int { return }", "2|main.zell(1,28): ERROR: not all return statements have values"},
    {"class A { function m() : int { return 1 } }\nfunction f(A a) { a.m = null }",
     "2|main.zell(2,24): ERROR: member m is not a field, can't set it\n2|main.zell(1,6): ERROR: see declaration of class A"},
    {"local x = 1\nclass A { function m() : int { return x } }",
     "2|main.zell(2,40): ERROR: class method can't have outer values"},
    // A class's own members only: what it inherits is reached through its base type.
    {"class A { function m() : int { return 1 } }\nclass B : A { }\nfunction f(B b) : int { return b.m() }",
     "2|main.zell(3,35): ERROR: codegen: dynamic dispatch is not supported for method calls yet"},
    {"class A { function m() : int { return 1 } }\nclass B : A { function k() : int { return m() } }",
     "2|main.zell(2,44): ERROR: codegen: dynamic dispatch is not supported for method calls yet"},
    {"class A { int n = 1 }\nclass B : A { }\nfunction f(B b) : int { return b.n }",
     "2|main.zell(3,35): ERROR: class 'B' has no member 'n'\n"
     "2|main.zell(2,6): ERROR: see declaration of class B"},
    {"class A { int n = 1 }\nclass B : A { }\nfunction f(B b) { b.n = 2 }",
     "2|main.zell(3,24): ERROR: class 'B' has no member 'n'\n"
     "2|main.zell(2,6): ERROR: see declaration of class B"},
    {"class A { int n = 1 }\nclass B : A { function k() : int { return n } }",
     "2|main.zell(2,44): ERROR: class 'B' has no member 'n'\n"
     "2|main.zell(2,6): ERROR: see declaration of class B"},
    // Five result types in one expression: a counted error, not an assertion.
    {"function f(bool a, bool b, bool c, bool d) : int {\n"
     "  local x = a ? 1 : b ? 1.5 : c ? \"s\" : d ? vec4f(1.0) : null\n  return 1 }",
     "2|main.zell(2,16): ERROR: codegen: too many result types in one expression"},
};

// Runs each row through translation and, if that left no errors, through code generation. The
// checks are EXPECTs, so one failing row does not hide the rows after it.
TEST(ZellDiagnostics, GoldenTable) {
  for (const Golden& g : GOLDEN) {
    // A fresh source per row gives each its own symbols and diagnostics, so error counts and
    // messages do not carry over from the row before.
    std::unique_ptr<ParsedSource> src = translate_source(g.source);
    // The generator is given a raw pointer to the symbols owned by src, so src is declared first
    // and destroyed last.
    AsmGen gen(src->symbols.get());
    // Lowering runs only when the semantic pass counted no errors. A row such as "function f() :
    // int { return }" therefore ends with the pass's message alone and a null code, while the
    // break row gets through translation and fails inside generate().
    std::unique_ptr<ZellCode> code(src->symbols->errorCount ? nullptr : gen.generate());
    // The source is printed with a failure since the loop gives no other sign of which row it was.
    EXPECT_EQ(src->diags.joined(), g.diags) << g.source;
    EXPECT_EQ(code, nullptr) << g.source;
  }
}

// A return without its value in a function typed int, which the semantic pass
// never lets through, is still refused by the lowering.
TEST(ZellDiagnostics, ReturnWithoutValueInATypedFunction) {
  // The script starts out valid, with a value after return, so that translation accepts it; the
  // tree is damaged only afterwards.
  std::unique_ptr<ParsedSource> src = translate_source("function f() : int { return 1 }");
  // The function is the first item of the file's body. Each cast is checked before its result is
  // used, and a fatal ASSERT stops the test instead of following a null pointer.
  auto* f = ast_as<AstFunc>(*src->body->items.begin());
  ASSERT_NE(f, nullptr);
  auto* scope = ast_as<AstScope>(f->body);
  ASSERT_NE(scope, nullptr);
  // A body of one statement may be held in a sequence or stand directly in the scope; both shapes
  // are accepted, so seq may be null here.
  auto* seq = ast_as<AstSeq>(scope->body);
  auto* r = ast_as<AstReturn>(seq ? *seq->items.begin() : scope->body);
  ASSERT_NE(r, nullptr);
  // Dropping the value after the semantic pass has run leaves generate() as the only stage that
  // can still notice it.
  r->value = nullptr;
  AsmGen gen(src->symbols.get());
  std::unique_ptr<ZellCode> code(gen.generate());
  // The position comes from the unedited text: return fills columns 22 to 27, so the error is
  // reported at column 28.
  EXPECT_EQ(src->diags.joined(), "2|main.zell(1,28): ERROR: missing return value");
  EXPECT_EQ(code, nullptr);
}

}  // namespace
