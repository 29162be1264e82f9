// The operation budget that hosts of untrusted scripts (the fuzzer) set: once
// spent it stays spent, so a script that catches the error cannot loop forever.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sq_bytes.h"
#include "squirrel.h"
#include "../../../libs/squirrel/code/sqfuncproto.h"
#include "../../../libs/squirrel/code/sqvm.h"

namespace {

// Calls the closure on the stack top; the error it ended with, or "" when it returned.
std::string call_top(HSQUIRRELVM v) {
  sq_pushroottable(v);
  if (SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse))) return "";
  sq_getlasterror(v);
  const SQChar* err = "<not a string>";
  sq_getstring(v, -1, &err);
  return err;
}

}  // namespace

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
      // Sorting a long array spends budget per pass: the first sort never ends.
      {"long sort", 50,
       "local a = array(1 << 20, 0)\n"
       "::turns <- 0\n"
       "while (true) { a.sort(); ::turns++ }"},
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
    sq_pop(v, 1);
    sq_pushroottable(v);
    sq_pushstring(v, "turns", -1);
    SQInteger turns = 0;
    if (SQ_SUCCEEDED(sq_get(v, -2))) sq_getinteger(v, -1, &turns);
    EXPECT_EQ(turns, 0) << c.what;
    sq_close(v);
  }
}

// Bytecode read from a stream need not come from the compiler: a branch with a
// negative offset that the compiler never emits must spend budget too, or a
// hostile closure loops forever on a budgeted VM.
TEST(SqOpBudget, HandMadeBackwardBranchesStop) {
  struct Case {
    const char* what;
    const char* src;  // compiled, then its last `op` gets the offset -1 (itself)
    SQOpcode op;
  };
  const Case cases[] = {
      {"JZ", "local f = false; if (f) { ::x <- 1 }", OP_JZ},
      {"FOREACH over an array", "foreach (v in []) {}", OP_FOREACH},
      {"FOREACH over a table", "foreach (k, v in {}) {}", OP_FOREACH},
      {"FOREACH over a string", "foreach (c in \"\") {}", OP_FOREACH},
      {"POSTFOREACH", "function g() { if (false) yield 1 } foreach (v in g()) {}", OP_POSTFOREACH},
      {"PUSHTRAP", "try { throw 1 } catch (e) {}", OP_PUSHTRAP},
  };
  for (const Case& c : cases) {
    HSQUIRRELVM v = sq_open(1024);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, c.src, SQInteger(strlen(c.src)), "hand", SQFalse))) << c.what;
    HSQOBJECT f;
    sq_getstackobj(v, -1, &f);
    EXPECT_EQ(call_top(v), "") << c.what << ": as compiled, it ends";
    SqVec<SQInstruction>& code = _closure(f)->proto()->_instructions;
    SQInstruction* last = nullptr;
    for (SQInstruction& i : code)
      if (i.op == c.op) last = &i;
    ASSERT_NE(last, nullptr) << c.what;
    sq_setsbx(*last, -1);
    SqBytes bytes;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, write_bytes, &bytes))) << c.what;
    sq_close(v);

    HSQUIRRELVM w = sq_open(1024);
    w->_opbudget = 5000;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_readclosure(w, read_bytes, &bytes))) << c.what;
    EXPECT_EQ(call_top(w), "operation limit reached") << c.what;
    sq_close(w);
  }
}
