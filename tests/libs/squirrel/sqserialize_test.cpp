// Closures written to bytes and read back: every conformance script runs the
// same from its bytes, and damaged bytes are refused or run harmlessly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sq_bytes.h"
#include "squirrel.h"
#include "../../../libs/squirrel/code/sqvm.h"

namespace {

std::string g_serialize_out;

void capture_serialize(HSQUIRRELVM, const SQChar* fmt, ...) {
  // One call can add at most 4095 characters, because vsnprintf cuts longer text to fit the buffer
  // and its closing zero.
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  g_serialize_out += buf;
}

HSQUIRRELVM open_vm() {
  HSQUIRRELVM v = sq_open(1024);
  // Normal output and errors go to the same function, so their order is part of what gets
  // compared. The libraries then register into the table on the stack top, so the root table is
  // pushed first.
  sq_setprintfunc(v, capture_serialize, capture_serialize);
  sq_pushroottable(v);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  sq_pop(v, 1);
  return v;
}

// Runs the closure on the stack top; what it printed, then its error if any.
std::string run_top(HSQUIRRELVM v) {
  // The buffer is shared by all VMs, so runs must follow one another, and each result is returned
  // as a copy before the next run clears it.
  g_serialize_out.clear();
  sq_pushroottable(v);
  if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) {
    sq_getlasterror(v);
    sq_tostring(v, -1);
    const SQChar* s = "";
    sq_getstring(v, -1, &s);
    g_serialize_out += std::string("error: ") + s;
    // Removes the error and its string form. The closure is still below them, and the last pop
    // takes it off on both paths.
    sq_pop(v, 2);
  }
  sq_pop(v, 1);
  return g_serialize_out;
}

bool compile(HSQUIRRELVM v, const std::string& src, const char* name) {
  return SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), SQInteger(src.size()), name, SQFalse));
}

std::string read_serialized_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(SqSerialize, EveryConformanceScriptRunsTheSameFromItsBytes) {
  int scripts = 0;
  for (auto& entry : std::filesystem::recursive_directory_iterator(SQ_SCRIPT_DIR)) {
    if (entry.path().extension() != ".nut") continue;
    std::string src = read_serialized_file(entry.path()), name = entry.path().filename().string();
    HSQUIRRELVM a = open_vm(), b = open_vm();
    if (compile(a, src, name.c_str())) {
      scripts++;
      SqBytes bytes;
      ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(a, write_bytes, &bytes))) << name;
      ASSERT_TRUE(compile(b, src, name.c_str()));  // constants live in the compiling VM's const table
      // Only the constants declared during compilation are wanted, so this closure is dropped and
      // the one read from bytes is what b runs.
      sq_pop(b, 1);
      ASSERT_TRUE(SQ_SUCCEEDED(sq_readclosure(b, read_bytes, &bytes))) << name;
      std::string direct = run_top(a), reread = run_top(b);
      EXPECT_EQ(reread, direct) << name;
    }
    sq_close(a);
    sq_close(b);
  }
  // Scripts that do not compile are passed over in silence, so this floor keeps the test from
  // succeeding on an empty directory or after a general compile failure.
  EXPECT_GT(scripts, 30);
}

TEST(SqSerialize, FreeVariablesAndForeignBytesAreRefused) {
  HSQUIRRELVM v = open_vm();
  ASSERT_TRUE(compile(v, "local x = 1; return function() { return x; }", "outer"));
  sq_pushroottable(v);
  // Keeps the return value, so the inner function, which captured x, is on top. Bytes have no
  // place for the captured value, and writing must fail.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
  SqBytes bytes;
  EXPECT_TRUE(SQ_FAILED(sq_writeclosure(v, write_bytes, &bytes)));
  sq_getlasterror(v);
  const SQChar* err = nullptr;
  sq_getstring(v, -1, &err);
  EXPECT_STREQ(err, "cannot serialize a closure with free variables");
  SqBytes junk;
  junk.data = {'S', 'Q', 'I', 'R', 9, 9, 9, 9};
  EXPECT_TRUE(SQ_FAILED(sq_readclosure(v, read_bytes, &junk)));
  sq_getlasterror(v);
  sq_getstring(v, -1, &err);
  EXPECT_STREQ(err, "invalid or truncated bytecode");
  sq_close(v);
}

// Every truncation is refused; every single-byte change is refused or gives a
// function that runs to an end (the operation budget bounds its loops).
TEST(SqSerialize, DamagedBytesAreRefusedOrHarmless) {
  HSQUIRRELVM v = open_vm();
  std::string src = read_serialized_file(std::filesystem::path(SQ_SCRIPT_DIR) / "generators" / "methods.nut");
  ASSERT_TRUE(compile(v, src, "methods.nut"));
  SqBytes good;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, write_bytes, &good)));
  sq_close(v);
  // Tries each proper prefix, from no bytes at all up to one byte short, with a new VM each time
  // so that no failed read can influence the next.
  for (size_t cut = 0; cut < good.data.size(); cut++) {
    HSQUIRRELVM w = sq_open(256);
    SqBytes b = good;
    b.limit = cut;
    EXPECT_TRUE(SQ_FAILED(sq_readclosure(w, read_bytes, &b))) << cut;
    sq_close(w);
  }
  // The first mask flips the lowest bit, a small change; the second inverts all eight. A byte 0x41
  // becomes 0x40, then 0xBE.
  const unsigned char flips[] = {0x01, 0xFF};
  for (size_t at = 0; at < good.data.size(); at++) {
    for (unsigned char flip : flips) {
      HSQUIRRELVM w = open_vm();
      // Set before the run, because a changed jump could otherwise loop without end.
      w->_opbudget = 2000;
      SqBytes b = good;
      b.data[at] = char(b.data[at] ^ flip);
      // What the function prints or raises is ignored; the case passes if the run comes back and
      // the VM can be closed.
      if (SQ_SUCCEEDED(sq_readclosure(w, read_bytes, &b))) run_top(w);
      sq_close(w);
    }
  }
}

}  // namespace
