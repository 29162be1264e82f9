/*
 * Drives DynASM for the encoder tests. SetUp prepares a fresh state, encode links it and writes
 * the machine code into a block the fixture owns, and TearDown releases both. disassemble sends
 * bytes through a temporary file to objdump, and hex prints them, so tests can compare encodings
 * as text.
 */
#include "support/encFixture.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "misc/qy_heap.h"

void EncFixture::SetUp() {
  dasm_init(&D, 2);
  ASSERT_NE(D, nullptr);
  dasm_setupglobal(D, globals, 3);
  dasm_growpc(D, 64);
  dasm_setup(D);
}

void EncFixture::TearDown() {
  dasm_free(D);
  dlfree(block);
}

int EncFixture::encode(std::vector<uint8_t>* out) {
  size_t size = 0;
  int status = dasm_link(D, &size);
  if (status) return status;
  // The old block goes only after linking succeeded, so a link error leaves block, blockSize and
  // out as they were.
  dlfree(block);
  block = static_cast<uint8_t*>(dlmalloc(size ? size : 1));
  blockSize = size;
  status = dasm_encode(D, block);
  if (out) out->assign(block, block + size);
  return status;
}

std::vector<uint8_t> EncFixture::bytes() {
  std::vector<uint8_t> out;
  EXPECT_EQ(encode(&out), DASM_S_OK);
  return out;
}

std::vector<std::string> disassemble(const std::vector<uint8_t>& code) {
  char path[] = "/tmp/zellencXXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, code.data(), code.size()), ssize_t(code.size()));
  close(fd);
  std::string cmd = std::string("objdump -D -b binary -m i386:x86-64 -M intel --no-show-raw-insn ") + path;
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  std::vector<std::string> lines;
  std::array<char, 512> buf;
  while (p && fgets(buf.data(), int(buf.size()), p)) {
    std::string l = buf.data();
    size_t tab = l.find(":\t");
    // An instruction line has a colon and a tab after its address; objdump's headings do not and
    // are dropped.
    if (tab == std::string::npos) continue;
    std::string text = l.substr(tab + 2);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::string squeezed;
    for (char c : text)
      if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
    lines.push_back(squeezed);
  }
  if (p) pclose(p);
  unlink(path);
  return lines;
}

std::string hex(const std::vector<uint8_t>& code) {
  std::string s;
  char b[4];
  for (uint8_t c : code) snprintf(b, sizeof b, "%02x ", c), s += b;
  // Drops the space after the last byte: {0x0f, 0x05} gives "0f 05".
  if (!s.empty()) s.pop_back();
  return s;
}
