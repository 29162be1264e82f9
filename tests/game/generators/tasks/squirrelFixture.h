// A world-script VM with the vector class and the generator natives, over a
// scratch folder mounted as the file system root, for snippets of script.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "generatorTasks.h"
#include "physfsScratch.h"
#include "squirrel/sqbind_vec4f.h"

class SquirrelFixture : public PhysfsScratch {
 protected:
  SQVM* vm = nullptr;

  void SetUp() override {
    PhysfsScratch::SetUp();
    vm = sqbind::create_vm(1024);
    bind_vec4f(vm);
    bind_generators(vm);
  }
  void TearDown() override {
    sqbind::close_vm(vm);
    PhysfsScratch::TearDown();
  }

  // What the snippet (a function body) returns; an error's text in error.
  sqbind::SqObject run(const std::string& src, std::string* error = nullptr) {
    sqbind::SqObject result;
    if (!sqbind::compile_buffer(vm, src.data(), int(src.size()), "test")) {
      if (error) *error = "compile error";
      return result;
    }
    sq_pushroottable(vm);
    if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQTrue))) {
      sq_getlasterror(vm);
      const char* s = "";
      sq_tostring(vm, -1);
      sq_getstring(vm, -1, &s);
      if (error) *error = s;
      sq_pop(vm, 3);
      return result;
    }
    result = sqbind::SqObject(vm, -1);
    sq_pop(vm, 2);
    return result;
  }
  // The text of the error the snippet raises; empty when it raises none.
  std::string failure(const std::string& src) {
    std::string error;
    run(src, &error);
    return error;
  }
};
