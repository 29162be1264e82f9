// Test support for the IR builder: a compile context whose diagnostics are
// kept, one function "f" begun in a CodeGen, int locals, and the IR dump read
// back from the log with time prefixes removed and addresses masked.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "misc/qy_log.h"
#include "misc/qy_time.h"
#include "zell/codegenUtil.h"
#include "zell/semanticRecords.h"
#include "zell/symbols.h"

class IRFixture : public ::testing::Test {
 protected:
  std::vector<std::string> diags;  // "<level>|<text>"
  ZellSymbols symbols{[this](int level, const char* text) { diags.push_back(std::to_string(level) + "|" + text); }};
  CodeGen cg{&symbols};
  AstFunc* fn = nullptr;
  int line = 10;

  void SetUp() override {
    init_timer();  // short time prefixes, kept apart from the text by their padding
    fn = symbols.make<AstFunc>();
    fn->name = symbols.copyString("f");
    fn->info = symbols.pool.make<FuncInfo>(fn);
    cg.beginIR(fn->info, nullptr, fn, 0);
  }

  // A source position of its own for every node, lines counting up from 10.
  AstNode* pos() { return new_node<AstNone>(symbols.pool, AstPos{0, uint16_t(line++), 3}); }

  AstVarDecl* local(const char* name) {
    auto* d = new_node<AstVarDecl>(symbols.pool, AstPos{0, uint16_t(line++), 5});
    d->name = symbols.copyString(name);
    d->type = RST_INT;
    d->local = 1;
    return d;
  }

  uint16_t reg() { return cg.newVReg(RST_INT); }
  uint16_t constant(int32_t v) {
    uint16_t r = cg.newVReg(RST_INT, 1);
    cg.emitImm(CINT, r, uint32_t(v));
    return r;
  }
  // Starts a fresh block placed after the others and makes it current.
  int block() {
    int b = cg.newBlock();
    cg.startBlock(b, pos());
    return b;
  }
  int logMark() const { return debug_log_text.num; }
  // The log since the mark: time prefixes cut, "0x..." addresses masked.
  std::string logSince(int mark) const {
    std::string text(debug_log_text.data + mark, size_t(debug_log_text.num - mark));
    text = std::regex_replace(text, std::regex(" *[0-9]+\\.[0-9]{2}\\| "), "");
    return std::regex_replace(text, std::regex("0x[0-9a-f]+"), "@");
  }
  std::string dump() {
    int mark = logMark();
    cg.dumpFunction();
    return logSince(mark);
  }
  std::string joinedDiags() const {
    std::string out;
    for (const std::string& d : diags) out += d + "\n";
    return out;
  }
};
