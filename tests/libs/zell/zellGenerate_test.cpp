// Whole programs: a translated compile context generated into one ZellCode,
// reached through its function and class maps as the host reaches it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <string>

#include "runtime/zellTestVM.h"
#include "support/dispatchCall.h"
#include "support/zellFiles.h"
#include "zell/asmgen.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellPtr32.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellVM.h"
#include "zell/zellDebug.h"

namespace {

struct Generated {
  std::unique_ptr<ParsedSource> source;
  std::unique_ptr<ZellCode> code;
  std::string diags() const { return source->diags.joined(); }
};

Generated generate(const std::string& text, const std::function<void(ZellSymbols&)>& natives = {}) {
  Generated g;
  g.source = translate_source(text, natives);
  AsmGen gen(g.source->symbols.get());
  g.code.reset(gen.generate());
  return g;
}

template <class F>
F entry_of(uint32_t address) {
  return reinterpret_cast<F>(uintptr_t(address));
}

TEST(ZellGenerate, ContextWithErrorsGivesNoProgram) {
  Generated g = generate("function main(table t) : int { return missing }");
  EXPECT_EQ(g.code, nullptr);
  EXPECT_NE(g.diags().find("missing"), std::string::npos) << g.diags();
}

// The host finds "main" and calls its direct entry with the VM and the table;
// the dispatch thunk reaches the same body with dynamic arguments.
TEST(ZellGenerate, MainRunsThroughTheFunctionMap) {
  Generated g = generate(
      "function twice(int a) : int { return a * 2 }\n"
      "function main(table t, int k = 20) : int { if (t) { return 1 } return k + 1 }\n");
  ASSERT_NE(g.code, nullptr) << g.diags();
  ZellFuncDesc* main = g.code->findFunction("main");
  ASSERT_NE(main, nullptr);
  EXPECT_STREQ(main->name.get(), "main");
  EXPECT_EQ(main->closureDesc.get()->closureDesc.get(), main->closureDesc.get());
  EXPECT_EQ(main->type.get()->paramCount, 2);
  ZellVM* vm = g.code->createVM();
  EXPECT_EQ(entry_of<int (*)(ZellVM*, void*, int)>(main->entry)(vm, nullptr, 41), 42);
  ASSERT_NE(g.code->findFunction("twice"), nullptr);
  EXPECT_STREQ(g.code->nameOf(g.code->findFunction("twice")->entry), "twice");

  ZellRawValue area = dispatch_call(main->dispatch, vm, {{ZT_NULL, 0}});
  EXPECT_EQ(area.tag, uint32_t(ZT_INT));
  EXPECT_EQ(area.payload, 21u);
  entry_of<void (*)(ZellVM*)>(g.code->initEntry)(vm);
  entry_of<void (*)()>(g.code->emptyEntry)();
  vm->destroy();
}

// A script class: the descriptor's slots and fields, an instance created with
// its fields initialised, and released through its class's free entry.
TEST(ZellGenerate, ClassInstancesAreCreatedAndReleased) {
  Generated g = generate(
      "class A { int x = 5; float y = 2.5; d = null; string s = \"abc\"; function get() : int { return 3 } }\n"
      "class B : A { int z = 7 }\n");
  ASSERT_NE(g.code, nullptr) << g.diags();
  ZellClassDesc* a = g.code->findClass("A");
  ZellClassDesc* b = g.code->findClass("B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->base.get(), a);
  ASSERT_EQ(a->methodCount, 1);
  ASSERT_NE(a->method(0), nullptr);
  EXPECT_STREQ(a->method(0)->name.get(), "A.get");
  ASSERT_EQ(b->fieldCount, 5);
  // B inherits A's slots: its method slot and field records are A's.
  EXPECT_EQ(b->method(0), a->method(0));
  TestVM t;
  auto* inst = entry_of<ZellBaseClass* (*)(ZellVM*)>(b->newInst)(t.vm);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->refCount, 1);
  EXPECT_EQ(inst->classDesc(), b);
  EXPECT_EQ(inst->vm.get(), t.vm);
  auto word = [&](const char* field) {
    for (int i = 0; i < b->fieldCount; i++)
      if (b->field(i) && !strcmp(b->field(i)->name.get(), field))
        return *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(inst) + b->field(i)->offset);
    ADD_FAILURE() << "no field " << field;
    return 0u;
  };
  float y = 2.5f;
  uint32_t yBits;
  memcpy(&yBits, &y, 4);
  EXPECT_EQ(word("x"), 5u);
  EXPECT_EQ(word("y"), yBits);
  EXPECT_EQ(word("z"), 7u);
  EXPECT_EQ(word("d"), uint32_t(ZT_NULL));
  // The field holds the only reference to its string; the release drops it.
  auto* text = unpack_ptr32<ZellString>(word("s"));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(zell_chars(text), "abc");
  EXPECT_EQ(text->refCount, 1);
  EXPECT_NE(g.code->nameOf(b->newInst), nullptr);
  EXPECT_STREQ(g.code->nameOf(b->newInst), "B::newInst");
  const uint32_t alive = t.freeCells();
  inst->delRef();
  EXPECT_GT(t.freeCells(), alive);
}

TEST(ZellGenerate, ThunkRunTimeErrors) {
  Generated g = generate("class A { function get() : int { return 3 } }\n");
  ASSERT_NE(g.code, nullptr) << g.diags();
  ZellFuncDesc* get = g.code->findClass("A")->method(0);
  ASSERT_NE(get, nullptr);
  EXPECT_EXIT(entry_of<int (*)(void*)>(get->closureDesc.get()->entry)(nullptr), ::testing::ExitedWithCode(100),
              "ERROR: methods can't be used as closures");

  Generated n = generate("function f() : int { return 1 }\n",
                         [](ZellSymbols& s) { s.addClass("Handle", nullptr, nullptr); });
  ASSERT_NE(n.code, nullptr) << n.diags();
  ZellClassDesc* h = n.code->findClass("Handle");
  ASSERT_NE(h, nullptr);
  EXPECT_EXIT(
      {
        ZellVM* vm = n.code->createVM();
        entry_of<void* (*)(ZellVM*)>(h->newInst)(vm);
      },
      ::testing::ExitedWithCode(100), "ERROR: you can't create instances of this native class from script");
}

// Under the code-labels switch the name table maps code addresses back to IR
// positions: each block's instructions in order, each edge after its block's
// start; the code itself runs the same.
TEST(ZellGenerate, CodeLabelsNameIrPositions) {
  const char* text =
      "function main(int n) : int { int s = 0; while (n > 0) { s = s + n; n = n - 1 } return s }\n";
  // The IR names of the function at `entry`: those between it and the next
  // function's name.
  auto ir_names = [](const ZellCode& code, uint32_t entry) {
    uint32_t next = UINT32_MAX;
    for (const auto& [address, offset] : code.nameOffsets)
      if (code.nameText.data[offset] != '#' && address > entry) next = std::min(next, address);
    std::map<std::string, uint32_t> names;
    for (const auto& [address, offset] : code.nameOffsets)
      if (code.nameText.data[offset] == '#' && address > entry && address < next)
        names[code.nameText.data + offset] = address;
    return names;
  };
  Generated plain = generate(text);
  ASSERT_NE(plain.code, nullptr) << plain.diags();
  for (const auto& [address, offset] : plain.code->nameOffsets) EXPECT_NE(plain.code->nameText.data[offset], '#');

  zell_debug.codeLabels = true;
  Generated g = generate(text);
  zell_debug.codeLabels = false;
  ASSERT_NE(g.code, nullptr) << g.diags();
  ZellFuncDesc* main = g.code->findFunction("main");
  EXPECT_STREQ(g.code->nameOf(main->entry), "main");
  // Labels that share an address keep the last name (the instruction whose
  // code starts there), so each block is checked through the names it kept.
  std::map<std::string, uint32_t> names = ir_names(*g.code, main->entry);
  std::map<int, std::map<int, uint32_t>> instrs;  // block -> instruction -> address
  std::map<std::pair<int, int>, uint32_t> edges;
  for (const auto& [name, address] : names) {
    int a = -1, b = -1;
    if (sscanf(name.c_str(), "#%d>#%d", &a, &b) == 2) edges[{a, b}] = address;
    else if (sscanf(name.c_str(), "#%d:%d", &a, &b) == 2) instrs[a][b] = address;
    else ADD_FAILURE() << name;
  }
  EXPECT_GE(instrs.size(), 4u);
  // Of the edges into the loop, around it, out of it and to the exit, those
  // that fall into the block emitted next share its address and its name.
  EXPECT_GE(edges.size(), 2u);
  for (const auto& [block, byIndex] : instrs) {
    uint32_t last = 0;
    for (const auto& [index, address] : byIndex) {
      EXPECT_GE(address, last) << "#" << block << ":" << index;
      last = address;
    }
  }
  for (const auto& [edge, address] : edges) {
    if (!instrs.count(edge.first)) continue;  // a block of no code before its edge
    EXPECT_GE(address, instrs[edge.first].rbegin()->second) << edge.first << ">" << edge.second;
  }
  ZellVM* vm = g.code->createVM();
  EXPECT_EQ(entry_of<int (*)(ZellVM*, int)>(main->entry)(vm, 4), 10);
  vm->destroy();
}

// A concatenation past the longest string ends the process with the error
// and its position, as the other run-time errors of compiled code do. The
// operands only claim their lengths: the test fails before any byte is read.
TEST(ZellGenerate, OverlongConcatenationIsARunTimeError) {
  Generated g = generate("function cat(string a, string b) : string {\n  return a .. b\n}\n");
  ASSERT_NE(g.code, nullptr) << g.diags();
  auto cat = entry_of<uint32_t (*)(ZellVM*, ZellString*, ZellString*)>(g.code->findFunction("cat")->entry);
  ZellVM* vm = g.code->createVM();
  ZellString* a = vm->newString("ab", 2);
  ZellString* b = vm->newString("cd", 2);
  EXPECT_STREQ(unpack_ptr32<ZellString>(cat(vm, a, b))->chars, "abcd");
  EXPECT_EXIT(
      {
        a->length = 0x40000000;
        b->length = 0x40000000;
        cat(vm, a, b);
      },
      ::testing::ExitedWithCode(100), "\\(2,[0-9]+\\): ERROR: string too long");
  vm->destroy();
}

}  // namespace
