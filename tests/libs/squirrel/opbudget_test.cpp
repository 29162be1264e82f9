// The operation budget that hosts of untrusted scripts (the fuzzer) set: once
// spent it stays spent, so a script that catches the error cannot loop forever.
#include <gtest/gtest.h>

#include <cstring>

#include "squirrel.h"
#include "../../../libs/squirrel/code/sqvm.h"

// Each script spends its budget and must stop with the limit's error.
TEST(SqOpBudget, SpentBudgetsStopTheScript) {
  struct Case {
    const char* what;
    SQInteger budget;
    const char* src;
  };
  const Case cases[] = {
      // A caught limit error does not refill the budget.
      {"caught", 5000,
       "function spin() { try { while (true) {} } catch (e) { ::last <- e } }\n"
       "while (true) spin();"},
      // Long string joins spend budget, so this stops long before the string grows too long.
      {"long string", 1000,
       "local piece = \"x\", s = \"\"\n"
       "for (local k = 0; k < 19; k++) piece += piece\n"  // 512 KB
       "while (true) s += piece"},
  };
  for (const Case& c : cases) {
    HSQUIRRELVM v = sq_open(1024);
    v->_opbudget = c.budget;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, c.src, SQInteger(strlen(c.src)), "budget", SQFalse))) << c.what;
    sq_pushroottable(v);
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) << c.what;
    sq_getlasterror(v);
    const SQChar* err = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &err))) << c.what;
    EXPECT_STREQ(err, "operation limit reached") << c.what;
    sq_close(v);
  }
}
