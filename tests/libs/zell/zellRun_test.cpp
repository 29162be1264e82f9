// Script programs run: each folder under programs/<feature>/ is one case,
// mounted as the virtual file system root and compiled from its main.zell by
// compile_script. Comments in main.zell carry the expectations:
//   // expect call: f(3, 0.5) == 3.5            (a host call through the
//        function map's dispatch entry; arguments and result as dynamic
//        values: ints, floats with a point, true, false, null, "texts")
//   // expect runtime error: f(1, 0): message   (the call ends the process)
//   // expect error: main.zell(2,3): message     (compile diagnostics in order;
//        "warning:" likewise; a case with an error makes no program)
//   // expect last log line: a b              (the debug log's last line after the
//        calls, past its time field)
// The library of ZellSymbols::addStdLib is registered for every case.
// Every call that returns runs twice: the second run leaves the VM's heap as
// the first left it (the first may make lasting allocator structures), and
// after each no string is alive: the program left no reference behind.
// The natives of support/hostNatives.cpp are registered for every case.
#include <gtest/gtest.h>
#include <physfs.h>
#include <pthread.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "misc/qy_log.h"
#include "runtime/zellTestVM.h"
#include "support/dispatchCall.h"
#include "support/hostNatives.h"
#include "zell/compileScript.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellVM.h"
#include "zell/symbols.h"

namespace {

namespace fs = std::filesystem;

struct HostCall {
  std::string name;
  std::vector<std::string> args;
  std::string want;  // the result's text, or the run-time error's message
  bool dies;
};

struct RunExpectations {
  std::string diags;
  std::string lastLogLine;
  std::vector<HostCall> calls;
};

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// "f(1, 2.5)" then the rest after `sep`.
HostCall parse_call(const std::string& text, const char* sep, bool dies) {
  HostCall c{trim(text.substr(0, text.find('('))), {}, "", dies};
  size_t open = text.find('('), close = text.find(')');
  std::string inner = text.substr(open + 1, close - open - 1);
  for (size_t at = 0; !trim(inner).empty() && at <= inner.size();) {
    size_t comma = inner.find(',', at);
    if (comma == std::string::npos) comma = inner.size();
    c.args.push_back(trim(inner.substr(at, comma - at)));
    at = comma + 1;
  }
  c.want = trim(text.substr(text.find(sep, close) + strlen(sep)));
  return c;
}

RunExpectations read_run_expectations(const fs::path& main) {
  RunExpectations e;
  std::ifstream in(main);
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find("// expect ");
    if (at == std::string::npos) continue;
    std::string rest = line.substr(at + 10);
    if (rest.compare(0, 6, "call: ") == 0) e.calls.push_back(parse_call(rest.substr(6), "==", false));
    else if (rest.compare(0, 15, "runtime error: ") == 0) e.calls.push_back(parse_call(rest.substr(15), ":", true));
    else if (rest.compare(0, 15, "last log line: ") == 0) e.lastLogLine = rest.substr(15);
    else e.diags += (e.diags.empty() ? "" : "\n") + rest;
  }
  return e;
}

ZellRawValue value_of(const std::string& t, ZellVM* vm) {
  if (t == "null") return {ZT_NULL, 0};
  if (t == "true" || t == "false") return {ZT_BOOL, t == "true"};
  if (t.front() == '"') {
    ZellString* s = vm->newString(t.c_str() + 1, int(t.size()) - 2);
    return {ZT_STRING, s ? pack_ptr32(s) : 0};
  }
  if (t.find('.') != std::string::npos) {
    float f = std::stof(t);
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return {ZT_FLOAT, bits};
  }
  return {ZT_INT, uint32_t(std::stol(t))};
}

std::string text_of(ZellRawValue v) {
  char buf[96];
  switch (v.tag) {
    case ZT_NULL: return "null";
    case ZT_BOOL: return v.payload ? "true" : "false";
    case ZT_INT: return std::to_string(int32_t(v.payload));
    case ZT_FLOAT: {
      float f;
      memcpy(&f, &v.payload, 4);
      snprintf(buf, sizeof buf, "%.9g", double(f));
      return buf;
    }
    case ZT_STRING: return "\"" + std::string(zell_chars(unpack_ptr32<ZellString>(v.payload))) + "\"";
    case ZT_VEC4F: {
      alignas(16) float f[4];
      _mm_store_ps(f, unpack_ptr32<ZellVec4fBox>(v.payload)->get());
      snprintf(buf, sizeof buf, "vec4f(%g %g %g %g)", double(f[0]), double(f[1]), double(f[2]), double(f[3]));
      return buf;
    }
  }
  snprintf(buf, sizeof buf, "tag %08X", v.tag);
  return buf;
}

std::string regex_of(const std::string& text) {
  std::string pattern;
  for (char ch : text) {
    if (strchr("().[]*+?{}|^$\\", ch)) pattern += '\\';
    pattern += ch;
  }
  return pattern;
}

ZellRawValue run_call(ZellCode& code, ZellVM* vm, const HostCall& c) {
  ZellFuncDesc* f = code.findFunction(c.name);
  if (!f) {
    ADD_FAILURE() << "no function " << c.name;
    return {ZT_NULL, 0};
  }
  std::vector<ZellRawValue> args;
  for (const std::string& a : c.args) args.push_back(value_of(a, vm));
  ZellRawValue r = dispatch_call(f->dispatch, vm, args);
  for (ZellRawValue a : args) ZellDynamic::releaseRaw(a.tag, a.payload);
  return r;
}

// The case's program, or null; its diagnostics, paths past the case's folder, in `diags`.
std::unique_ptr<ZellCode> compile_case(const fs::path& dir, std::string& diags) {
  std::string mount = dir.string() + "/";
  if ((!PHYSFS_isInit() && !PHYSFS_init(nullptr)) || !PHYSFS_mount(mount.c_str(), nullptr, 0)) {
    ADD_FAILURE() << "cannot mount " << mount;
    return nullptr;
  }
  ZellSymbols s([&](int level, const char* text) {
    std::string t = text;
    if (t.compare(0, mount.size(), mount) == 0) t = t.substr(mount.size());
    const char* prefix = level == 2 ? "ERROR: " : "WARNING: ";
    if (size_t at = t.find(prefix); at != std::string::npos) t.erase(at, strlen(prefix));
    diags += (diags.empty() ? "" : "\n") + std::string(level == 2 ? "error: " : "warning: ") + t;
  });
  register_host_natives(s);
  s.addStdLib();
  s.addSourceFile("main.zell");
  std::unique_ptr<ZellCode> code(compile_script(&s));
  PHYSFS_unmount(mount.c_str());
  return code;
}

void run_program_case(const fs::path& dir) {
  RunExpectations want = read_run_expectations(dir / "main.zell");
  std::string diags;
  std::unique_ptr<ZellCode> code = compile_case(dir, diags);
  EXPECT_EQ(diags, want.diags);
  EXPECT_EQ(code != nullptr, want.diags.find("error: ") == std::string::npos);
  if (!code) return;
  ZellVM* vm = code->createVM();
  for (const HostCall& c : want.calls) {
    SCOPED_TRACE(c.name);
    if (c.dies) {
      EXPECT_EXIT(run_call(*code, vm, c), ::testing::ExitedWithCode(100), regex_of(c.want));
      continue;
    }
    uint32_t freeAfter[2];
    for (uint32_t& cells : freeAfter) {
      ZellRawValue r = run_call(*code, vm, c);
      EXPECT_EQ(text_of(r), c.want);
      ZellDynamic::releaseRaw(r.tag, r.payload);
      cells = zell_free_cells(vm);
      EXPECT_EQ(vm->strings.size(), 0u) << "strings left alive";
    }
    EXPECT_EQ(freeAfter[1], freeAfter[0]) << "cells left in use";
    for (ZellArena* a : vm->arenas) {
      const char* broken = a->validate();
      EXPECT_EQ(broken, nullptr) << broken;
    }
  }
  if (!want.lastLogLine.empty()) {
    std::lock_guard lock(debug_log_mutex);
    const int start = debug_log_lines.num ? debug_log_lines[debug_log_lines.num - 1] : 0;
    const std::string line(debug_log_text.data + start, debug_log_text.num - start);
    EXPECT_TRUE(std::regex_match(line, std::regex(" *[0-9]+\\.[0-9]{2}\\| " + regex_of(want.lastLogLine) + "\n")))
        << line;
  }
  vm->destroy();
}

TEST(ZellRun, EveryProgram) {
  for (const auto& feature : fs::directory_iterator(ZELL_PROGRAM_TESTS)) {
    for (const auto& c : fs::directory_iterator(feature.path())) {
      if (!fs::exists(c.path() / "main.zell")) continue;
      SCOPED_TRACE(c.path().string());
      run_program_case(c.path());
    }
  }
}

// Runs f on a thread with a stack of that size.
void on_stack_of(size_t bytes, const std::function<void()>& f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&f)), 0);
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
}

// A thread with a small stack, as a library's thread may have, still keeps
// room for plain calls below its limit, and recursion without end still stops
// at the limit with the run-time error, not in the guard page.
TEST(ZellRun, SmallStackRunsCallsAndStopsEndlessRecursion) {
  std::string diags;
  std::unique_ptr<ZellCode> code = compile_case(fs::path(ZELL_PROGRAM_TESTS) / "errors" / "recursion", diags);
  ASSERT_NE(code, nullptr) << diags;
  const size_t SMALL_STACK = 512 << 10;
  on_stack_of(SMALL_STACK, [&] {
    ZellVM* vm = code->createVM();
    EXPECT_EQ(text_of(run_call(*code, vm, {"depth", {"100"}, "", false})), "100");
    vm->destroy();
  });
  EXPECT_EXIT(on_stack_of(SMALL_STACK, [&] { run_call(*code, code->createVM(), {"endless", {"1"}, "", true}); }),
              ::testing::ExitedWithCode(100), "ERROR: stack overflow");
}

TEST(ZellRun, NullContextGivesNoProgram) { EXPECT_EQ(compile_script(nullptr), nullptr); }

}  // namespace
