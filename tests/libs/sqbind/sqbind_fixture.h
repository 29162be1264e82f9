// A VM opened by sqbind::create_vm over a scratch folder mounted in the virtual
// file system, with the log text written during the test at hand.
#pragma once

#include <fstream>
#include <mutex>
#include <string>

#include "misc/qy_log.h"
#include "physfsScratch.h"
#include "squirrel/sqbind.h"

class SqbindTest : public PhysfsScratch {
 protected:
  SQVM* vm = nullptr;
  int logStart = 0;

  void SetUp() override {
    PhysfsScratch::SetUp();
    vm = sqbind::create_vm(1024);
    std::lock_guard lock(debug_log_mutex);
    logStart = debug_log_text.num;
  }
  void TearDown() override {
    sqbind::close_vm(vm);
    PhysfsScratch::TearDown();
  }

  std::string logged() {
    std::lock_guard lock(debug_log_mutex);
    return std::string(debug_log_text.data + logStart, size_t(debug_log_text.num - logStart));
  }
  void clearLog() {
    std::lock_guard lock(debug_log_mutex);
    logStart = debug_log_text.num;
  }

  void writeFile(const char* name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }

  // Compiles and runs `src` as the file "test.nut" of the virtual file system.
  bool runFile(const std::string& src) {
    writeFile("test.nut", src);
    return sqbind::do_file(vm, "test.nut");
  }

  // Compiles and runs `src` without error raising; the stack is left as it was.
  bool runQuiet(const std::string& src) {
    SQInteger top = sq_gettop(vm);
    bool ok = SQ_SUCCEEDED(sq_compilebuffer(vm, src.c_str(), SQInteger(src.size()), "quiet", SQFalse));
    if (ok) {
      sq_pushroottable(vm);
      ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQFalse));
    }
    sq_settop(vm, top);
    return ok;
  }

  std::string lastError() {
    sq_getlasterror(vm);
    const char* s = nullptr;
    std::string r = SQ_SUCCEEDED(sq_getstring(vm, -1, &s)) ? s : "<not a string>";
    sq_poptop(vm);
    return r;
  }
};
