// Runs every script under scripts/ and checks its output against the
// expectations written in it:
//   // expect: TEXT                 one line of printed output, in order
//   // expect runtime error: TEXT   the uncaught error the script ends with
//   // expect compile error: TEXT   the compiler's message
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sqstdaux.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "squirrel.h"

// Declared by hand here. The test reads it before sq_open and again after sq_close, and equal
// counts mean the VM gave back its blocks.
int64_t sq_vm_live_blocks();

namespace {

std::string g_out;

// One print call adds at most 4095 characters. Nothing is added between calls, so the script's own
// newlines decide where lines end.
void capture(HSQUIRRELVM, const SQChar* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  g_out += buf;
}

void ignore(HSQUIRRELVM, const SQChar*, ...) {}

// An empty error string means that no such error may occur: the test compares both strings for
// every script.
struct Expectation {
  std::vector<std::string> lines;
  std::string runtimeError;
  std::string compileError;
};

Expectation parse_expectations(const std::string& src) {
  Expectation e;
  std::istringstream in(src);
  std::string line;
  const std::string out = "// expect: ", rt = "// expect runtime error: ", ce = "// expect compile error: ";
  while (std::getline(in, line)) {
    size_t p;
    // The marker may stand anywhere in the line, so it can follow code: `print(1) // expect: 1`
    // yields "1". The rest of the line is taken as it is, trailing spaces included. If an error
    // marker is repeated, the last one counts.
    if ((p = line.find(out)) != std::string::npos) e.lines.push_back(line.substr(p + out.size()));
    else if ((p = line.find(rt)) != std::string::npos) e.runtimeError = line.substr(p + rt.size());
    else if ((p = line.find(ce)) != std::string::npos) e.compileError = line.substr(p + ce.size());
  }
  return e;
}

std::string last_error(HSQUIRRELVM v) {
  sq_getlasterror(v);
  const SQChar* s = "";
  if (SQ_FAILED(sq_getstring(v, -1, &s))) {
    // The error is not a string, so its text form is pushed above it and two values have to be
    // popped. The text is copied first, because the characters belong to the VM.
    sq_tostring(v, -1);
    sq_getstring(v, -1, &s);
    std::string r = s;
    sq_pop(v, 2);
    return r;
  }
  std::string r = s;
  sq_pop(v, 1);
  return r;
}

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  // The newline is dropped, so "a\nb" and "a\nb\n" give the same two lines. No output gives no
  // lines.
  return lines;
}

class ScriptTest : public testing::TestWithParam<std::string> {};

TEST_P(ScriptTest, MatchesExpectations) {
  std::ifstream f(GetParam(), std::ios::binary);
  std::string src((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Expectation e = parse_expectations(src);
  g_out.clear();
  int64_t blocksBefore = sq_vm_live_blocks();
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, capture, ignore);
  sq_enabledebuginfo(v, SQTrue);  // as a host with a debugger does: the hook tests hear lines
  sq_pushroottable(v);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  sq_pop(v, 1);
  std::string error, compileError;
  if (SQ_FAILED(sq_compilebuffer(v, src.data(), SQInteger(src.size()), GetParam().c_str(), SQFalse))) {
    compileError = last_error(v);
  } else {
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue))) error = last_error(v);
    // sq_call takes its arguments but leaves the closure, which is removed here whether the call
    // succeeded or not.
    sq_pop(v, 1);
  }
  // The VM is closed before any check, so the block count covers its whole life. The texts
  // compared below are copies outside it.
  sq_close(v);
  EXPECT_EQ(sq_vm_live_blocks(), blocksBefore) << "blocks leaked by the VM";
  EXPECT_EQ(compileError, e.compileError);
  EXPECT_EQ(error, e.runtimeError);
  std::vector<std::string> got = split_lines(g_out);
  EXPECT_EQ(got, e.lines);
}

std::vector<std::string> scripts() {
  std::vector<std::string> files;
  for (auto& entry : std::filesystem::recursive_directory_iterator(SQ_SCRIPT_DIR))
    if (entry.path().extension() == ".nut") files.push_back(entry.path().string());
  // Directory iteration has no fixed order. Sorting keeps the order of the tests stable.
  std::sort(files.begin(), files.end());
  return files;
}

// gtest accepts only letters, digits and underscores in a name, and names must be unique.
// "a/b-c.nut" becomes "a_b_c", so a script called "a/b_c.nut" beside it would clash.
std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string rel = std::filesystem::relative(info.param, SQ_SCRIPT_DIR).replace_extension().string();
  for (char& c : rel)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return rel;
}

INSTANTIATE_TEST_SUITE_P(Squirrel, ScriptTest, testing::ValuesIn(scripts()), test_name);

}  // namespace
