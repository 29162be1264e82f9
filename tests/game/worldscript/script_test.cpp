// Runs every script under scripts/ in a VM with the mask classes bound and checks
// it against the expectations written in it:
//   // expect: TEXT                 one line passed to echo(), in order
//   // expect runtime error: TEXT   the start of the uncaught error the script ends with
//   // expect log: TEXT             text the log received while the script ran
// A native's failure reaches a script as "Exception in native function <address>",
// so scripts name the start of that text and the log lines the binding writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "scriptExpectations.h"
#include "bitMap.h"
#include "intMap.h"
#include "misc/qy_log.h"
#include "physfsScratch.h"
#include "squirrel/sqbind_perfTimer.h"
#include "squirrel/sqbind_vec4f.h"

namespace {

using namespace script_expect;

// The in-memory log drops its oldest lines past a cap: start each script empty.
int empty_log() {
  std::lock_guard lock(debug_log_mutex);
  debug_log_text.eraseAll();
  debug_log_lines.eraseAll();
  return 0;
}

std::string log_since(int start) {
  std::lock_guard lock(debug_log_mutex);
  return std::string(debug_log_text.data + start, size_t(debug_log_text.num - start));
}

// Runs the script; the uncaught error's text, empty when none.
std::string run_script(SQVM* vm, const std::string& path, const std::string& src) {
  if (!sqbind::compile_buffer(vm, src.data(), int(src.size()), path.c_str())) return "compile error";
  sq_pushroottable(vm);
  std::string error;
  if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue))) {
    sq_getlasterror(vm);
    const char* s = "";
    sq_tostring(vm, -1);
    sq_getstring(vm, -1, &s);
    error = s;
  }
  return error;
}

class MaskScriptTest : public PhysfsScratch, public testing::WithParamInterface<std::string> {};

TEST_P(MaskScriptTest, MatchesExpectations) {
  std::ifstream f(GetParam(), std::ios::binary);
  std::string src((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Expectation e = parse_expectations(src);
  echoed.clear();
  SQVM* vm = sqbind::create_vm(1024);
  bind_vec4f(vm);
  bind_perf_timer(vm);
  bind_bitmap(vm);
  bind_intmap(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, "echo", -1);
  sq_newclosure(vm, echo, 0);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
  int logStart = empty_log();
  std::string error = run_script(vm, GetParam(), src);
  std::string logged = log_since(logStart);
  sqbind::close_vm(vm);
  if (e.runtimeError.empty()) EXPECT_EQ(error, "");
  else EXPECT_EQ(error.substr(0, e.runtimeError.size()), e.runtimeError) << error;
  EXPECT_EQ(split_lines(echoed), e.lines);
  for (const std::string& text : e.logged) EXPECT_NE(logged.find(text), std::string::npos) << text << "\n" << logged;
}

std::vector<std::string> scripts() {
  std::vector<std::string> files;
  for (auto& entry : std::filesystem::recursive_directory_iterator(MASK_SCRIPT_DIR))
    if (entry.path().extension() == ".nut") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string rel = std::filesystem::relative(info.param, MASK_SCRIPT_DIR).replace_extension().string();
  for (char& c : rel)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return rel;
}

INSTANTIATE_TEST_SUITE_P(Masks, MaskScriptTest, testing::ValuesIn(scripts()), test_name);

}  // namespace
