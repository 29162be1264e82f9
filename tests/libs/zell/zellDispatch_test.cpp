// Dispatch thunks: functions translated from source, compiled with their
// thunks, and called through the thunk as the dynamic call sequence does:
// the result area, `this`, the VM and the argument count on the stack, then
// one dynamic value per argument.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "misc/qy_heap.h"
#include "support/dispatchCall.h"
#include "support/zellFiles.h"
#include "zell/asmgen.h"
#include "zell/asmgenCode.h"
#include "zell/encoder/encoder.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellVM.h"
#include "zell/semanticRecords.h"

namespace {

// Owns all that a compiled script needs while its thunk is called. The destructor body unmaps the
// code first, then the members go in reverse order, so the generator is gone before the source
// whose symbols it points to. The unique_ptr members rule out copying, which keeps the block from
// being unmapped twice.
struct Program {
  std::unique_ptr<ParsedSource> source;
  std::unique_ptr<AsmGen> g;
  void* block = nullptr;
  uint32_t size = 0;
  // Stays 0 unless compile() reaches its last step, so tests check it before making a call.
  uint32_t thunk = 0;  // function "f"'s

  ~Program() {
    if (block) low_region_unmap(block, size ? size : 1);
  }
  std::string diags() const { return source->diags.joined(); }
};

// Every function compiled with its thunk; `natives` registered first.
std::unique_ptr<Program> compile(const std::string& text, const std::function<void(ZellSymbols&)>& natives = {}) {
  // The result is not null even on failure: each early return hands back the program with thunk 0
  // and its source kept, so diags() can explain what went wrong.
  auto p = std::make_unique<Program>();
  p->source = translate_source(text, natives);
  ZellSymbols& symbols = *p->source->symbols;
  if (!p->source->body || symbols.errorCount) return p;
  p->g = std::make_unique<AsmGen>(&symbols);
  FuncInfo* f = nullptr;
  // All labels are handed out before any code is generated, so they exist whatever the order of
  // the functions in the list.
  for (FuncInfo* info : symbols.functions) {
    // A native has no script body to generate; -1 marks that, and the next loop tests for >= 0
    // because 0 counts as a real label. Its dispatch label is still made.
    info->labels[FUNC_LABEL_BODY] = native_code(info->func) ? -1 : p->g->newLabel();
    info->labels[FUNC_LABEL_DISPATCH] = p->g->newLabel();
    if (info->func->name.length == 1 && info->func->name.chars[0] == 'f') f = info;
  }
  bool ok = true;
  for (FuncInfo* info : symbols.functions) {
    // The call stands left of "&& ok", so generation still runs after an earlier failure and
    // further diagnostics are collected; with ok on the left it would be skipped.
    if (info->labels[FUNC_LABEL_BODY] >= 0) ok = p->g->genScriptFunction(info, info->labels[FUNC_LABEL_BODY]) && ok;
    ok = p->g->genDynamicDispatch(info) && ok;
  }
  if (!ok || !f) return p;
  // The block must be built before the label is looked up, since DynASM knows a label's offset
  // only after linking. The thunk is block start plus offset: a block at 0x10000 and an offset of
  // 0x40 give 0x10040.
  p->block = asmgen_code_block(symbols, p->g->D, &p->size);
  if (p->block)
    p->thunk = pack_ptr32(static_cast<uint8_t*>(p->block) + dasm_getpclabel(p->g->D, f->labels[FUNC_LABEL_DISPATCH]));
  return p;
}

// The payload keeps the two's complement bits, so -1 becomes 0xFFFFFFFF.
ZellRawValue raw_int(int v) { return {ZT_INT, uint32_t(v)}; }
// Copies the bits instead of converting the number: 0.5f becomes 0x3F000000, not 0.
ZellRawValue raw_float(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return {ZT_FLOAT, b};
}
constexpr ZellRawValue RAW_NULL{ZT_NULL, 0};

struct Call {
  std::vector<ZellRawValue> args;
  ZellRawValue operator()(const Program& p, ZellVM* vm) const {
    bool areaReturned = false;
    // The call goes through the raw thunk address, so p must stay alive until it returns.
    ZellRawValue r = dispatch_call(p.thunk, vm, args, &areaReturned);
    // A nonfatal check, as gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(areaReturned);
    return r;
  }
};

// Results are compared as tag and raw bits without tolerance, which works because the expected
// floats are exact in binary. A bool result must be exactly 0 or 1: the int 7 passed as a bool
// comes back as 1. In the last case the sum is 1+4+9+16+25+36+49+8 = 148, and the differing
// weights expose swapped arguments.
TEST(ZellDispatch, ArgumentsAreConvertedAndResultsTagged) {
  ZellVM* vm = ZellVM::create(nullptr);
  const struct {
    const char* source;
    std::vector<ZellRawValue> args;
    ZellRawValue want;
  } cases[] = {
      {"function f(int a, float b) : float { return a + b }", {raw_int(3), raw_float(0.5f)}, raw_float(3.5f)},
      // A bool passes 0 or 1 to an int parameter; an int converts to float.
      {"function f(int a, float b) : float { return a + b }", {{ZT_BOOL, 1}, raw_int(2)}, raw_float(3.0f)},
      {"function f(int a, int b = 5) : int { return a * b }", {raw_int(3)}, raw_int(15)},
      {"function f(int a, int b = 5) : int { return a * b }", {raw_int(3), raw_int(4)}, raw_int(12)},
      {"function f(bool a, bool b = true) : bool { return a and b }", {raw_int(7)}, {ZT_BOOL, 1}},
      {"function f(bool a, bool b = true) : bool { return a and b }", {RAW_NULL, {ZT_BOOL, 1}}, {ZT_BOOL, 0}},
      {"function f(float a = 2) : float { return a * 2 }", {}, raw_float(4.0f)},
      {"function f(int a) { }", {raw_int(1)}, RAW_NULL},
      // Eight declared parameters: the last three travel on the stack.
      {"function f(int a, int b, int c, int d, int e, int g, int h, float i) : float { return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * g + 7 * h + i }",
       {raw_int(1), raw_int(2), raw_int(3), raw_int(4), raw_int(5), raw_int(6), raw_int(7), raw_float(8)},
       raw_float(148)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto p = compile(c.source);
    // Stops before a call to address 0 and prints the compile diagnostics instead.
    ASSERT_NE(p->thunk, 0u) << p->diags();
    ZellRawValue got = Call{c.args}(*p, vm);
    EXPECT_EQ(got.tag, c.want.tag);
    EXPECT_EQ(got.payload, c.want.payload);
  }
  vm->destroy();
}

// Counted and boxed values: a string parameter receives the argument's text,
// a vec4f parameter a broadcast number, and a vec4f result comes back boxed.
TEST(ZellDispatch, StringsAndVectors) {
  ZellVM* vm = ZellVM::create(nullptr);
  auto p = compile("function f(string s, int n = 1) : string { return s }");
  ASSERT_NE(p->thunk, 0u) << p->diags();
  ZellRawValue got = Call{{raw_int(42)}}(*p, vm);
  // The tag is asserted first, because the payload is a pointer only if the result is a string.
  ASSERT_EQ(got.tag, uint32_t(ZT_STRING));
  auto* s = unpack_ptr32<ZellString>(got.payload);
  EXPECT_EQ(std::string(zell_chars(s)), "42");
  EXPECT_EQ(s->refCount, 1);  // the result's own
  // Gives up the one reference the result carried, before the VM is destroyed.
  s->delRef();

  auto v = compile("function f(vec4f v, float k) : vec4f { return v * k }");
  ASSERT_NE(v->thunk, 0u) << v->diags();
  // The int 2 fills all four lanes and is scaled by 1.5, so the first and last lanes must both
  // read 3.
  got = Call{{raw_int(2), raw_float(1.5f)}}(*v, vm);
  ASSERT_EQ(got.tag, uint32_t(ZT_VEC4F));
  // The adopted value takes over the result's reference, so no delRef follows as it did for the
  // string.
  ZellDynamic boxed = ZellDynamic::adopt(got);
  float r[4];
  _mm_storeu_ps(r, boxed.toVec4f());
  EXPECT_EQ(r[0], 3.0f);
  EXPECT_EQ(r[3], 3.0f);
  // Assigning an empty value releases the box while the VM still exists.
  boxed = ZellDynamic();
  vm->destroy();
}

// The argument checks end the process with the message at the function.
TEST(ZellDispatch, RunTimeErrors) {
  const struct {
    const char* source;
    std::vector<ZellRawValue> args;
    const char* message;
  } cases[] = {
      {"function f(int a, int b = 5) : int { return a }", {}, "main.zell(1,9): ERROR: not enough arguments"},
      {"function f(int a, int b = 5) : int { return a }", {raw_int(1), raw_int(2), raw_int(3)},
       "ERROR: too many arguments"},
      {"function f(int a) : int { return a }", {raw_float(1.0f)}, "ERROR: invalid dynamic type for int parameter"},
      {"function f(float a) : float { return a }", {{ZT_BOOL, 1}}, "ERROR: invalid dynamic type for float parameter"},
      {"function f(bool a) : bool { return a }", {raw_float(1.0f)}, "ERROR: invalid dynamic type for bool parameter"},
      {"function f(table t) : int { return 1 }", {raw_int(1)}, "ERROR: invalid dynamic type for table parameter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto p = compile(c.source);
    ASSERT_NE(p->thunk, 0u) << p->diags();
    std::string pattern;
    // The expected text is matched as a regular expression, so its special characters are escaped:
    // "main.zell(1,9)" becomes "main\.zell\(1,9\)".
    for (const char* ch = c.message; *ch; ch++) {
      if (strchr("().[]*+?{}|^$\\", *ch)) pattern += '\\';
      pattern += *ch;
    }
    // The statement runs in a child process, so its exit with code 100 leaves the loop free to go
    // on. The pattern may match anywhere in the child's error output, which is why most messages
    // leave out the position.
    EXPECT_EXIT(
        {
          ZellVM* vm = ZellVM::create(nullptr);
          Call{c.args}(*p, vm);
        },
        ::testing::ExitedWithCode(100), pattern);
  }
}

}  // namespace
