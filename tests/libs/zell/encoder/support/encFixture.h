// Test support for the encoder: a state with a data section (0) and a code
// section (1), 64 PC labels and 3 global labels; encoding into a block of the
// low region; and objdump's Intel-syntax reading of encoded bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zell/encoder/encoder.h"

class EncFixture : public ::testing::Test {
 protected:
  dasm_State* D = nullptr;
  void* globals[3] = {};
  uint8_t* block = nullptr;  // the last encoded block, low
  size_t blockSize = 0;

  void SetUp() override;
  void TearDown() override;
  // Links and encodes; the status, with the bytes in `out`.
  int encode(std::vector<uint8_t>* out);
  std::vector<uint8_t> bytes();
};

// One line per instruction: "mnemonic operands" with objdump's spacing squeezed.
std::vector<std::string> disassemble(const std::vector<uint8_t>& code);
std::string hex(const std::vector<uint8_t>& code);
