// A world-script VM open for a test, as the world-script host opens it: the VM
// that components take their script references in. Scripts run with run();
// log() and error_bar() read what the code under test reported. The file system
// is up, since a script error's call stack names its source files through it.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "misc/qy_log.h"
#include "misc/qy_messages.h"
#include "physfsScratch.h"
#include "squirrel/sqbind.h"
#include "worldScriptVm.h"

class WorldScriptTest : public PhysfsScratch {
 protected:
  SQVM* vm = nullptr;

  void SetUp() override {
    PhysfsScratch::SetUp();
    vm = sqbind::create_vm(1024);
    set_world_script_vm(vm);
    set_error_message(nullptr);
    std::lock_guard lock(debug_log_mutex);  // the log drops old lines past a cap: start empty
    debug_log_text.eraseAll();
    debug_log_lines.eraseAll();
  }
  void TearDown() override {
    set_world_script_vm(nullptr);
    sqbind::close_vm(vm);
    set_error_message(nullptr);
    PhysfsScratch::TearDown();
  }

  // Runs the source with the root table as `this`; false on any error.
  bool run(const std::string& src) {
    if (!sqbind::compile_buffer(vm, src.data(), int(src.size()), "test")) return false;
    sq_pushroottable(vm);
    bool ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
    sq_poptop(vm);
    return ok;
  }
  sqbind::SqObject global(const char* name) { return sqbind::getGlobal<sqbind::SqObject>(vm, name); }
  // The count of references the VM holds on the value (sq_addref), the argument's own included.
  int refs(const sqbind::SqObject& o) { return int(sq_getrefcount(vm, const_cast<HSQOBJECT*>(&o.obj))); }

  std::string log() {
    std::lock_guard lock(debug_log_mutex);
    return std::string(debug_log_text.data, size_t(debug_log_text.num));
  }
  std::string error_bar() {
    std::lock_guard lock(error_message_mutex);
    return error_message_text.num ? std::string(error_message_text.data) : std::string();
  }
};
