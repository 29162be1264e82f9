// The operation budget that hosts of untrusted scripts (the fuzzer) set: once
// spent it stays spent, so a script that catches the error cannot loop forever.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sq_bytes.h"
#include "sqstdstring.h"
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

// Compiles `src` and runs it; the error it ended with, or "" when it returned.
std::string run(HSQUIRRELVM v, const char* src) {
  if (SQ_FAILED(sq_compilebuffer(v, src, SQInteger(strlen(src)), "run", SQFalse))) return "<does not compile>";
  std::string err = call_top(v);
  sq_settop(v, 0);
  return err;
}

// A native callback that does nothing: it spends no budget of its own.
SQInteger do_nothing(HSQUIRRELVM) { return 0; }

// Long inputs, made without a budget: 1M values, 1 MB strings and a table of 64K slots.
const char* const kLongInputs =
    "::a <- array(1 << 20, 0)\n"
    "::b <- []\n"
    "::s <- \"x\"\n"
    "for (local k = 0; k < 20; k++) ::s += ::s\n"
    "::d <- \"1\"\n"
    "for (local k = 0; k < 20; k++) ::d += ::d\n"
    "::u <- ::s + \"y\"\n"
    "::n <- ::s.slice(1 << 19) + \"y\"\n"
    "::sp <- \" \"\n"
    "for (local k = 0; k < 20; k++) ::sp += ::sp\n"
    "::t <- {}\n"
    "for (local i = 0; i < 1 << 15; i++) ::t[i] <- i\n"
    "::rx <- regexp(\"y\")\n"
    "::rxs <- regexp(\"x*\")\n";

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

// A native given a long input spends budget in proportion to its work, so a
// budgeted loop calling it stops inside the first call: a native call spends
// nothing itself, and the loop only one operation per turn.
TEST(SqOpBudget, LongNativeCallsStopInTheirFirstCall) {
  struct Case {
    const char* what;
    const char* call;
  };
  const Case cases[] = {
      {"array()", "array(1 << 20)"},
      {"array extend", "b.extend(a)"},
      {"array insert", "a.insert(0, 1)"},
      {"array remove", "a.remove(0)"},
      {"array resize up", "a.resize(1 << 21)"},
      {"array resize down", "a.resize(0)"},
      {"array reverse", "a.reverse()"},
      {"array slice", "a.slice(0)"},
      {"array find", "a.find(1)"},
      {"array sort", "a.sort()"},
      {"array map", "a.map(nothing)"},
      {"array apply", "a.apply(nothing)"},
      {"array reduce", "a.reduce(nothing)"},
      {"array filter", "a.filter(nothing)"},
      {"array clone", "clone a"},
      {"table clone", "clone t"},
      {"acall", "nothing.acall(a)"},
      {"string slice", "s.slice(0)"},
      {"string find", "s.find(n)"},
      {"string tolower", "s.tolower()"},
      {"string toupper", "s.toupper()"},
      {"string tointeger", "d.tointeger()"},
      {"string tofloat", "d.tofloat()"},
      {"string compare", "s < u"},
      {"format", "format(\"%s\", s)"},
      {"strip", "strip(sp)"},
      {"split", "split(s, \",\")"},
      {"startswith", "startswith(u, s)"},
      {"endswith", "endswith(u, s)"},
      {"escape", "escape(s)"},
      {"regexp search", "rx.search(s)"},
      {"regexp capture", "rx.capture(s)"},
      {"regexp match", "rxs.match(s)"},
      {"compilestring", "compilestring(sp)"},
  };
  for (const Case& c : cases) {
    HSQUIRRELVM v = sq_open(1024);
    sq_pushroottable(v);
    sqstd_register_stringlib(v);
    sq_pushstring(v, "nothing", -1);
    sq_newclosure(v, do_nothing, 0);
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, 0);
    ASSERT_EQ(run(v, kLongInputs), "") << c.what;
    std::string loop = std::string("::turns <- 0\nwhile (true) { ") + c.call + "; ::turns++ }";
    v->_opbudget = 10;
    EXPECT_EQ(run(v, loop.c_str()), "operation limit reached") << c.what;
    v->_opbudget = -1;
    EXPECT_EQ(run(v, "if (::turns != 0) throw ::turns + \" calls made\""), "") << c.what;
    sq_close(v);
  }
}
