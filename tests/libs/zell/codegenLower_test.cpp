// Lowering of translated source into IR, read back from the IR dump: the
// blocks and instructions a form becomes, for forms whose machine code comes
// later or whose shape matters (boxes, null tests, run-time subclass tests).
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "misc/qy_log.h"
#include "misc/qy_time.h"
#include "support/zellFiles.h"
#include "zell/codegenUtil.h"
#include "zell/semanticRecords.h"

namespace {

FuncInfo* function_named(const ParsedSource& src, const char* name) {
  for (FuncInfo* g : src.symbols->functions)
    if (g->func->name.length && std::string(g->func->name.chars, size_t(g->func->name.length)) == name) return g;
  return nullptr;
}

// Lowers the function's body and runs the passes.
void lower(CodeGen& cg, FuncInfo* f) {
  AstFunc* fn = f->func;
  cg.beginIR(f, fn->cls ? fn->cls->info : nullptr, fn, fn->cls ? instance_type_word(fn->cls) : 0);
  cg.genFuncEntry();
  int body = cg.newBlock();
  cg.jump(body);
  cg.startBlock(body, fn->body);
  cg.genStatement(fn->body);
  cg.jump(cg.exitBlock);
  cg.finishIR();
}

// The function's IR after the passes, one line per block ("#n:") and per
// instruction, source positions and the local read lists left out.
std::string lowered(const std::string& source, const char* name) {
  init_timer();  // short time prefixes in the log, apart from the text
  std::unique_ptr<ParsedSource> src = translate_source(source);
  EXPECT_EQ(src->symbols->errorCount, 0) << src->diags.joined();
  FuncInfo* f = function_named(*src, name);
  if (!f) return "no function";
  CodeGen cg(src->symbols.get());
  lower(cg, f);
  int mark = debug_log_text.num;
  cg.dumpFunction();
  std::string text(debug_log_text.data + mark, size_t(debug_log_text.num - mark));
  text = std::regex_replace(text, std::regex(" *[0-9]+\\.[0-9]{2}\\| "), "");
  std::string out = "\n";  // the expectations start on their own line
  std::smatch m;
  static const std::regex block("^BLOCK #([0-9]+):$"), phi("^ +(PHI .*)$"), instr("^ +[0-9]+  (.*)$");
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (std::regex_match(line, m, block)) {
      out += "#" + m[1].str() + ":\n";
    } else if (std::regex_match(line, m, phi) ||
               (std::regex_match(line, m, instr) && m[1].str().rfind("SLOC", 0) != 0)) {
      // Addresses (runtime entry points, texts) differ from build to build.
      std::string op = std::regex_replace(m[1].str(), std::regex(" ?\\(0x[0-9a-f]+h\\)| ?\\(\\(nil\\)h\\)"), "");
      op = std::regex_replace(op, std::regex("0x[0-9a-f]+|(CINT v[0-9]+, )[0-9]{5,}"), "$1@");
      out += "  " + op + "\n";
    }
  }
  return out;
}

// A local a closure captures lives in a box from the VM: the declaring
// function stores and loads at byte 16 of its box and hands the box to the
// closure's first slot.
TEST(Lowering, CapturedLocalLivesInItsBox) {
  const char* source =
      "function f() : int { int x = 1; local g = @() : int x; x = x + 2; return g() }\n";
  EXPECT_EQ(lowered(source, "f"), R"(
#0:
  GETI v0, 1
#2:
  CINT v4, 1
  CINT v5, 16
  CINT v6, @
  PREP
  PASI v0, 1
  PASI v5, 2
  CALN v6, 0
  GETI v7, 0
  STI  [v7+16], v4
  CLBL v8, #-1
  CINT v9, @
  PREP
  PASI v0, 1
  PASI v8, 2
  CALN v9, 0
  GETI v10, 0
  STI  [v10+12], v7
  LDI  v11, [v7+16]
  CINT v12, 2
  ADDI v13, v11, v12
  STI  [v7+16], v13
  TEST v10
#4:
  THRW "calling a null function value"
#3:
  LDI  v14, [v10+4]
  CINT v16, -4
  ANDI v15, v14, v16
  MOV  v17, v10
  PREP
  PASI v10, 1
  CALL v15, 0
  GETI v18, 0
  DELR v17
#1:
  PHI v3 = (#3 v18)
)");
}

// A field read: the null test, the load at the field's offset, then a new
// block; a write releases the old string first.
TEST(Lowering, MemberPlaces) {
  const char* source =
      "class A { int n = 1; string s = \"\" }\n"
      "function f(A a) : int { a.s = \"x\"; return a.n }\n";
  EXPECT_EQ(lowered(source, "f"), R"(
#0:
  GETI v0, 1
  GETI v4, 2
#2:
  PHI v6 = (#0 v4)
  CSTR v5, @
  TEST v6
#4:
  THRW "indexing a null instance"
#3:
  PHI v9 = (#2 v6)
  KILR [v9+16]
  STI  [v9+16], v5
#5:
  PHI v7 = (#3 v9)
  TEST v7
#7:
  THRW "indexing a null instance"
#6:
  LDI  v8, [v7+12]
#8:
#1:
  PHI v3 = (#8 v8)
)");
}

// An array element: the index to int, AIND, the dynamic at the address; a
// table element: the key as a dynamic, TGET; a table member: a string key.
TEST(Lowering, ElementPlaces) {
  const char* source =
      "function f(array a, table t) : int { a[1] = t.k; t[2] = a[0]; return 0 }\n";
  EXPECT_EQ(lowered(source, "f"), R"(
#0:
  GETI v0, 1
  GETI v4, 2
  GETI v5, 3
#2:
  PHI v6 = (#0 v5)
  PHI v24 = (#0 v4)
  CSTR v8, @
  CINT v10, -2147483520
  SETD v9, v10, v8
  TGET v7, v6, v9
#3:
  PHI v11 = (#2 v24)
  PHI v23 = (#2 v6)
  CINT v12, 1
  AIND v13, v11, v12
  KILD [v13+0]
  STD  [v13+0], v7
#4:
  PHI v14 = (#3 v11)
  PHI v22 = (#3 v23)
  CINT v15, 0
  AIND v16, v14, v15
  LDD  v17, [v16+0]
#5:
  PHI v18 = (#4 v22)
  CINT v19, 2
  I2D  v20, v19
  TSET v18, v20, v17
#6:
  CINT v21, 0
#1:
  PHI v3 = (#6 v21)
)");
}

// A cast down to a subclass: the run-time subclass test, and for the implicit
// form a phi of the value and null at the join.
TEST(Lowering, DowncastBlocks) {
  const char* source =
      "class A { int n = 1 }\nclass B : A { }\n"
      "function f(A a) : int { B b = a; if (b) { return 1 } return 0 }\n"
      "function g(A a) : int { B b = cast(a : B); if (b) { return 1 } return 0 }\n";
  EXPECT_EQ(lowered(source, "f"), R"(
#0:
  GETI v0, 1
  GETI v4, 2
#2:
  PHI v5 = (#0 v4)
  CINT v6, 0
  CINT v7, @
  PREP
  PASI v5, 1
  PASI v6, 2
  CALN v7, 0
  GETI v8, 0
  DELR v5
  TEST v8
#3:
  CINT v9, 0
#4:
  PHI v10 = (#2 v5, #3 v9)
  BOOL v11, v10
  TEST v11
#5:
  CINT v12, 1
#6:
  CINT v13, 0
#1:
  PHI v3 = (#5 v12, #6 v13)
)");
  EXPECT_EQ(lowered(source, "g"), R"(
#0:
  GETI v0, 1
  GETI v4, 2
#2:
  PHI v5 = (#0 v4)
  CINT v6, 0
  CINT v7, @
  PREP
  PASI v5, 1
  PASI v6, 2
  CALN v7, 0
  GETI v8, 0
  DELR v5
  TEST v8
#3:
  THRW "cast failed: not a subclass"
#4:
  CINT v9, 0
  CINT v10, @
  PREP
  PASI v5, 1
  PASI v9, 2
  CALN v10, 0
  GETI v11, 0
  DELR v5
  TEST v11
#5:
  CINT v12, 0
#6:
  PHI v13 = (#4 v5, #5 v12)
  BOOL v14, v13
  TEST v14
#7:
  CINT v15, 1
#8:
  CINT v16, 0
#1:
  PHI v3 = (#7 v15, #8 v16)
)");
}

// The translator refuses a method the class lacks ("no member ..."), so the
// lowering's own message is reached through a call renamed in the tree after
// translation.
AstIndexOp* method_call_in(AstNode* n) {
  if (auto* scope = ast_as<AstScope>(n)) return method_call_in(scope->body);
  if (auto* seq = ast_as<AstSeq>(n)) {
    for (AstNode* item : seq->items)
      if (AstIndexOp* m = method_call_in(item)) return m;
    return nullptr;
  }
  if (auto* ret = ast_as<AstReturn>(n)) return method_call_in(ret->value);
  if (auto* call = ast_as<AstCall>(n)) return ast_as<AstIndexOp>(call->callee);
  return nullptr;
}

TEST(Lowering, UnknownMethodOfARenamedCall) {
  std::unique_ptr<ParsedSource> src =
      translate_source("class A { function f() : int { return 1 } }\nfunction g(A a) : int { return a.f() }\n");
  ASSERT_EQ(src->symbols->errorCount, 0) << src->diags.joined();
  FuncInfo* g = function_named(*src, "g");
  ASSERT_NE(g, nullptr);
  AstIndexOp* call = method_call_in(g->func->body);
  ASSERT_NE(call, nullptr);
  auto* name = ast_as<AstStrAtom>(call->index);
  ASSERT_NE(name, nullptr);
  name->text = NameSlice{"gone", 4};
  CodeGen cg(src->symbols.get());
  lower(cg, g);
  EXPECT_EQ(src->diags.joined(), "2|main.zell(2,35): ERROR: unknown method 'gone'");
}

}  // namespace

// Dynamic operands are tested by their run-time type: d + 1 has a vec4f, a
// float and an int arm (the last converts or throws); two dynamic values are
// compared by the runtime, a dynamic value and an int by a float arm, an int
// arm or false; foreach steps through the runtime with the index a hidden local.
TEST(Lowering, DynamicArmsAndForeach) {
  const char* source =
      "function add(d) { return d + 1 }\n"
      "function same(d, e) : bool { return d == e }\n"
      "function isOne(d) : bool { return d == 1 }\n"
      "function walk(d) : int { int s = 0; foreach (k, v in d) { s += k } return s }\n";
  EXPECT_EQ(lowered(source, "add"), R"(
#0:
  GETI v3, 1
  GETI v0, 2
  GETI v4, 3
#2:
  PHI v5 = (#0 v4)
  CINT v6, 1
  CIS  v5, 00000100h
#3:
  D2V  v7, v5
  I2V  v8, v6
  ADDV v9, v7, v8
  V2D  v15, v9
#4:
  CIS  v5, 00000040h
#5:
  D2F  v10, v5
  I2F  v11, v6
  ADDF v12, v10, v11
  F2D  v16, v12
#6:
  D2I  v13, v5
  ADDI v14, v13, v6
  I2D  v17, v14
#7:
  PHI v18 = (#3 v15, #5 v16, #6 v17)
  STD  [v3+0], v18
#1:
)");
  EXPECT_EQ(lowered(source, "same"), R"(
#0:
  GETI v0, 1
  GETI v4, 2
  GETI v5, 3
#2:
  PHI v6 = (#0 v4)
  PHI v7 = (#0 v5)
  CDEQ v8, v6, v7
#1:
  PHI v3 = (#2 v8)
)");
  EXPECT_EQ(lowered(source, "isOne"), R"(
#0:
  GETI v0, 1
  GETI v4, 2
#2:
  PHI v5 = (#0 v4)
  CINT v6, 1
  CIS  v5, 00000040h
#3:
  D2F  v8, v5
  I2F  v9, v6
  CFEQ v10, v8, v9
#4:
  CIS  v5, 00000010h
#5:
  D2I  v11, v5
  CIEQ v12, v11, v6
#6:
  CINT v13, 0
#7:
  PHI v14 = (#3 v10, #5 v12, #6 v13)
#1:
  PHI v3 = (#7 v14)
)");
  EXPECT_EQ(lowered(source, "walk"), R"(
#0:
  GETI v0, 1
  GETI v4, 2
#2:
  PHI v6 = (#0 v4)
  CINT v5, 0
  CINT v7, -1
#3:
  PHI v8 = (#2 v7, #4 v20)
  PHI v19 = (#2 v5, #4 v17)
  CNUL v9
  CNUL v10
  CINT v11, @
  PREP
  PASA v6, 1
  PASI v8, 2
  PASA v9, 3
  PASA v10, 4
  CALN v11, 0
  GETI v12, 0
  CINT v14, -1
  CIEQ v13, v12, v14
  TEST v13
#4:
  PHI v16 = (#3 v19)
  PHI v20 = (#3 v12)
  D2I  v15, v9
  ADDI v17, v16, v15
#5:
  PHI v18 = (#3 v19)
#1:
  PHI v3 = (#5 v18)
)");
}
