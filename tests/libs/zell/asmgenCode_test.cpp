/*
 * Assembles tiny functions from hand-written DynASM actions and checks the block that
 * asmgen_code_block makes of them. The fixture prepares a fresh assembler state for each test, the
 * test adds actions, and the call links them into memory. Label offsets are read after that and
 * added to the block's address to get callable pointers.
 */
#include "zell/asmgenCode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "misc/qy_heap.h"
#include "zell/encoder/encoder.h"
#include "zell/symbols.h"

namespace {

// Finds the mapping whose half-open range [lo, hi) holds the address; an unmapped address gives an
// empty string.
std::string page_permissions(const void* p) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long lo = 0, hi = 0;
    char perms[5] = {};
    if (sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) == 3 && uintptr_t(p) >= lo && uintptr_t(p) < hi)
      return perms;
  }
  return "";
}

class AsmGenCode : public ::testing::Test {
 protected:
  std::vector<std::string> diags;
  ZellSymbols symbols{[this](int, const char* text) { diags.push_back(text); }};
  dasm_State* D = nullptr;

  void SetUp() override {
    // Two sections, 0 for data and 1 for code, and room for labels 0 to 7.
    dasm_init(&D, 2);
    dasm_growpc(D, 8);
    dasm_setup(D);
  }
  void TearDown() override { dasm_free(D); }
};

TEST_F(AsmGenCode, HandEncodedFunctionsRunFromReadOnlyExecutablePages) {
  dasm_put(D, 2, D_PCLABEL, 0);
  dasm_put(D, 2, D_DD, 42);
  dasm_put(D, 2, D_SECTION, 1);
  dasm_put(D, 2, D_PCLABEL, 1);  // int add(int, int)
  dasm_put(D, 3, MOV_RR, R_AX, R_DI);
  dasm_put(D, 3, ADD_RR, R_AX, R_SI);
  dasm_put(D, 1, RET);
  dasm_put(D, 2, D_PCLABEL, 2);  // int answer(): the constant from the data section
  dasm_put(D, 3, MOV_RP, R_AX, 0);
  dasm_put(D, 1, RET);
  uint32_t size = 0;
  auto* block = static_cast<uint8_t*>(asmgen_code_block(symbols, D, &size));
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(diags.empty());
  // Testing the last byte covers the block's upper end too.
  EXPECT_TRUE(is_low_address(block + size - 1));
  EXPECT_EQ(page_permissions(block), "r-xp");
  auto add = reinterpret_cast<int (*)(int, int)>(block + dasm_getpclabel(D, 1));
  auto answer = reinterpret_cast<int (*)()>(block + dasm_getpclabel(D, 2));
  EXPECT_EQ(add(40, 2), 42);
  EXPECT_EQ(add(-7, 3), -4);
  EXPECT_EQ(answer(), 42);
  low_region_unmap(block, size);
}

TEST_F(AsmGenCode, ALinkErrorIsReportedAndMapsNothing) {
  // Label 5 is within range but never defined, so linking fails; the code's final digit is that
  // label.
  dasm_put(D, 2, JMP_PC, 5);
  // Starts nonzero so that the zero below proves the failing call wrote it.
  uint32_t size = 7;
  EXPECT_EQ(asmgen_code_block(symbols, D, &size), nullptr);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0], "ERROR: internal: dasm_link error code 22000005");
  EXPECT_EQ(symbols.errorCount, 1);
}

}  // namespace
