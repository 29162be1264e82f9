// A VM with captured print output, and helpers to run script text in it.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "squirrel.h"

class SqFixture : public testing::Test {
 protected:
  HSQUIRRELVM v = nullptr;
  static inline std::string out;

  static void capture(HSQUIRRELVM, const SQChar* fmt, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    out += buf;
  }

  void SetUp() override {
    out.clear();
    v = sq_open(1024);
    sq_setprintfunc(v, capture, capture);
  }
  void TearDown() override {
    if (v) sq_close(v);
  }

  // Compiles and runs `src` with the root table as `this`; the stack is left as it was.
  bool run(const std::string& src, bool raiseerror = false) {
    SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sq_compilebuffer(v, src.c_str(), SQInteger(src.size()), "test", SQFalse))) return false;
    sq_pushroottable(v);
    bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, raiseerror ? SQTrue : SQFalse));
    sq_settop(v, top);
    return ok;
  }

  // Pushes the value of a script expression.
  void eval(const std::string& expr) {
    std::string src = "return (" + expr + ");";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src.c_str(), SQInteger(src.size()), "eval", SQFalse)));
    sq_pushroottable(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse))) << lastError();
    sq_remove(v, -2);
  }

  std::string lastError() {
    sq_getlasterror(v);
    const SQChar* s = nullptr;
    std::string r = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "<not a string>";
    sq_pop(v, 1);
    return r;
  }

  std::string topString() {
    const SQChar* s = nullptr;
    if (SQ_FAILED(sq_getstring(v, -1, &s))) return "<not a string>";
    return s;
  }

  void setGlobalFunc(const char* name, SQFUNCTION f) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    sq_setnativeclosurename(v, -1, name);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
    sq_pop(v, 1);
  }
};
