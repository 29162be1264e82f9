// The operation budget that hosts of untrusted scripts (the fuzzer) set: once
// spent it stays spent, so a script that catches the error cannot loop forever.
#include <gtest/gtest.h>

#include <cstring>

#include "squirrel.h"
#include "../../../libs/squirrel/code/sqvm.h"

TEST(SqOpBudget, CaughtLimitErrorsDoNotRefillTheBudget) {
  HSQUIRRELVM v = sq_open(1024);
  v->_opbudget = 5000;
  const char* src =
      "function spin() { try { while (true) {} } catch (e) { ::last <- e } }\n"
      "while (true) spin();";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, SQInteger(strlen(src)), "budget", SQFalse)));
  sq_pushroottable(v);
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse)));
  sq_getlasterror(v);
  const SQChar* err = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &err)));
  EXPECT_STREQ(err, "operation limit reached");
  sq_close(v);
}

TEST(SqOpBudget, GrowingALongStringSpendsTheBudget) {
  HSQUIRRELVM v = sq_open(1024);
  v->_opbudget = 1000;
  const char* src =
      "local piece = \"x\", s = \"\"\n"
      "for (local k = 0; k < 19; k++) piece += piece\n"  // 512 KB
      "while (true) s += piece";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, SQInteger(strlen(src)), "budget", SQFalse)));
  sq_pushroottable(v);
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse)));
  sq_getlasterror(v);
  const SQChar* err = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &err)));
  EXPECT_STREQ(err, "operation limit reached");  // long before the string grows too long
  sq_close(v);
}
