// The C API's stack, value conversions, calls, errors and host references.
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sq_fixture.h"
#include "sqstdaux.h"

namespace {

using SqApi = SqFixture;

// Positive indexes count from the bottom, starting at 1, and negative ones from the top. With four
// values, -3 is slot 2, the float.
TEST_F(SqApi, StackIndexingAndResizing) {
  sq_pushstring(v, "foo", -1);
  sq_pushfloat(v, 0.5f);
  sq_pushinteger(v, 1);
  sq_pushstring(v, "test", 4);
  EXPECT_EQ(sq_gettop(v), 4);
  EXPECT_EQ(sq_gettype(v, 1), OT_STRING);
  EXPECT_EQ(sq_gettype(v, -3), OT_FLOAT);
  // Removing slot 2 moves the values above it down, so the integer goes from slot 3 to slot 2.
  sq_remove(v, 2);
  EXPECT_EQ(sq_gettop(v), 3);
  EXPECT_EQ(sq_gettype(v, 2), OT_INTEGER);
  sq_push(v, 1);
  EXPECT_EQ(topString(), "foo");
  // The stack holds four values after the push, so raising the top to 6 adds two slots, which must
  // read as null.
  sq_settop(v, 6);
  EXPECT_EQ(sq_gettype(v, 6), OT_NULL);
  sq_settop(v, 1);
  EXPECT_EQ(sq_gettop(v), 1);
  sq_poptop(v);
  EXPECT_EQ(sq_gettop(v), 0);
  EXPECT_TRUE(SQ_SUCCEEDED(sq_reservestack(v, 5000)));
}

// The names alone are not enough: the codes are pinned as 32-bit numbers, so reordering or
// renumbering the enum fails here.
TEST_F(SqApi, TypeCodesKeepSquirrelValues) {
  struct Row {
    SQObjectType t;
    uint32_t value;
  } rows[] = {{OT_NULL, 0x01000001},     {OT_INTEGER, 0x05000002}, {OT_FLOAT, 0x05000004},
              {OT_BOOL, 0x01000008},     {OT_STRING, 0x08000010},  {OT_TABLE, 0x0A000020},
              {OT_ARRAY, 0x08000040},    {OT_USERDATA, 0x0A000080}, {OT_CLOSURE, 0x08000100},
              {OT_NATIVECLOSURE, 0x08000200}, {OT_GENERATOR, 0x08000400}, {OT_USERPOINTER, 0x00000800},
              {OT_THREAD, 0x08001000},   {OT_CLASS, 0x08004000},   {OT_INSTANCE, 0x0A008000},
              {OT_WEAKREF, 0x08010000}};
  for (const Row& r : rows) EXPECT_EQ(uint32_t(r.t), r.value);
}

// A float becomes an integer by dropping its fraction, toward zero: 2.9 gives 2 and -2.9 gives -2.
// Bools, null and strings are refused, even a string that looks like a number.
TEST_F(SqApi, NumericGettersConvertLikeSquirrel) {
  struct Row {
    const char* expr;
    SQRESULT intResult;
    SQInteger i;
    SQRESULT floatResult;
    SQFloat f;
  } rows[] = {
      {"7", SQ_OK, 7, SQ_OK, 7.0f},
      {"2.9", SQ_OK, 2, SQ_OK, 2.9f},
      {"-2.9", SQ_OK, -2, SQ_OK, -2.9f},
      {"true", SQ_ERROR, 0, SQ_ERROR, 0},
      {"\"2\"", SQ_ERROR, 0, SQ_ERROR, 0},
      {"null", SQ_ERROR, 0, SQ_ERROR, 0},
  };
  for (const Row& r : rows) {
    eval(r.expr);
    SQInteger i = 0;
    SQFloat f = 0;
    EXPECT_EQ(sq_getinteger(v, -1, &i), r.intResult) << r.expr;
    EXPECT_EQ(sq_getfloat(v, -1, &f), r.floatResult) << r.expr;
    // The output value is compared only after a success. In the failing rows the numbers carry no
    // expectation.
    if (r.intResult == SQ_OK) {
      EXPECT_EQ(i, r.i) << r.expr;
    }
    if (r.floatResult == SQ_OK) {
      EXPECT_FLOAT_EQ(f, r.f) << r.expr;
    }
    sq_pop(v, 1);
  }
}

// sq_getbool accepts only a bool and refuses the integer 0, while sq_tobool applies the script's
// truth rules to a value of another type. Null, false, 0 and 0.0 are false, but an empty string
// and an empty array are true.
TEST_F(SqApi, BoolStringAndPointerGetters) {
  SQBool b = SQFalse;
  sq_pushbool(v, SQTrue);
  EXPECT_TRUE(SQ_SUCCEEDED(sq_getbool(v, -1, &b)));
  EXPECT_EQ(b, SQTrue);
  sq_pushinteger(v, 0);
  EXPECT_TRUE(SQ_FAILED(sq_getbool(v, -1, &b)));
  struct Row {
    const char* expr;
    SQBool truth;
  } truths[] = {{"null", SQFalse}, {"0", SQFalse}, {"0.0", SQFalse}, {"false", SQFalse},
                {"1", SQTrue},     {"\"\"", SQTrue}, {"[]", SQTrue},  {"0.5", SQTrue}};
  for (const Row& r : truths) {
    eval(r.expr);
    sq_tobool(v, -1, &b);
    EXPECT_EQ(b, r.truth) << r.expr;
    sq_pop(v, 1);
  }
  // The length is given, so the zero byte does not end the string. With -1 the text would be
  // measured up to that byte and "b" would be lost.
  sq_pushstring(v, "a\0b", 3);
  const SQChar* s;
  SQInteger len;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getstringandsize(v, -1, &s, &len)));
  EXPECT_EQ(len, 3);
  EXPECT_EQ(s[2], 'b');
  int x;
  sq_pushuserpointer(v, &x);
  SQUserPointer p = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getuserpointer(v, -1, &p)));
  EXPECT_EQ(p, &x);
  sq_pushnull(v);
  EXPECT_TRUE(SQ_FAILED(sq_getuserpointer(v, -1, &p)));
  EXPECT_TRUE(SQ_FAILED(sq_getstring(v, -1, &s)));
}

TEST_F(SqApi, ToStringTypeofAndCompare) {
  struct Row {
    const char* expr;
    const char* str;
    const char* type;
  } rows[] = {{"12", "12", "integer"},  {"1.5", "1.5", "float"}, {"true", "true", "bool"},
              {"null", "null", "null"}, {"\"x\"", "x", "string"}};
  for (const Row& r : rows) {
    eval(r.expr);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_tostring(v, -1)));
    EXPECT_EQ(topString(), r.str);
    // The string made by sq_tostring now lies above the value, so the value is at -2. The type
    // name comes on top of both, which makes three values to pop.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_typeof(v, -2)));
    EXPECT_EQ(topString(), r.type);
    sq_pop(v, 3);
  }
  // A class with _typeof answers for its instances, so the result is its own text and not
  // "instance".
  ASSERT_TRUE(run("class T { function _typeof() { return \"custom\"; } } ::t <- T();"));
  eval("t");
  sq_typeof(v, -1);
  EXPECT_EQ(topString(), "custom");
  sq_pop(v, 2);
  sq_pushinteger(v, 2);
  sq_pushinteger(v, 3);
  // sq_cmp compares the value below the top with the top and leaves both in place. The stack
  // therefore grows through the three checks: 2 against 3, then 3 against 2, then the integer 2
  // against the float 2.0, which are equal.
  EXPECT_LT(sq_cmp(v), 0);
  sq_pushinteger(v, 2);
  EXPECT_GT(sq_cmp(v), 0);
  sq_pushfloat(v, 2.0f);
  EXPECT_EQ(sq_cmp(v), 0);
}

TEST_F(SqApi, CompileErrorsReachTheHandler) {
  // The handler is a plain function pointer, so the lambda can capture nothing and has to write to
  // a static.
  static std::string seen;
  sq_setcompilererrorhandler(v, [](HSQUIRRELVM, const SQChar* desc, const SQChar* src, SQInteger line, SQInteger col) {
    seen = std::string(src) + ":" + std::to_string(line) + ":" + std::to_string(col) + ":" + desc;
  });
  const char* bad = "local a = 1\nlocal = 2";
  EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, bad, SQInteger(strlen(bad)), "bad.nut", SQTrue)));
  EXPECT_EQ(sq_gettop(v), 0);
  EXPECT_EQ(seen.rfind("bad.nut:2:", 0), 0u) << seen;
  seen.clear();
  // With raiseerror off, the compilation still fails but the handler must stay silent.
  EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, bad, SQInteger(strlen(bad)), "bad.nut", SQFalse)));
  EXPECT_EQ(seen, "");
}

TEST_F(SqApi, CompileThroughAReader) {
  struct Cursor {
    const char* p;
  } cur{"return 6 * 7"};
  // Hands out one character per call and 0 at the end. The cursor does not move past the
  // terminator, so asking again after the end gives 0 again.
  auto read = [](SQUserPointer up) -> SQInteger {
    auto* c = static_cast<Cursor*>(up);
    return *c->p ? *c->p++ : 0;
  };
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compile(v, read, &cur, "reader", SQTrue)));
  sq_pushroottable(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
  SQInteger i = 0;
  sq_getinteger(v, -1, &i);
  EXPECT_EQ(i, 42);
}

// Native into script and back: the engine's call pattern.
SQInteger native_twice(HSQUIRRELVM v) {
  // Slot 1 is `this`, so the first argument is in slot 2.
  SQInteger n;
  if (SQ_FAILED(sq_getinteger(v, 2, &n))) return sq_throwerror(v, "integer expected");
  sq_pushroottable(v);
  sq_pushstring(v, "scriptAdd", -1);
  if (SQ_FAILED(sq_get(v, -2))) return SQ_ERROR;
  sq_pushroottable(v);
  sq_pushinteger(v, n);
  sq_pushinteger(v, n);
  // The count of 3 is `this` and the two numbers. If the script function fails, its error stays
  // the last error and returning SQ_ERROR passes it on. Otherwise the sum is on top, and returning
  // 1 makes it the native's result.
  if (SQ_FAILED(sq_call(v, 3, SQTrue, SQTrue))) return SQ_ERROR;
  return 1;
}

TEST_F(SqApi, CallsFromNativeIntoScriptAndBack) {
  setGlobalFunc("twice", native_twice);
  ASSERT_TRUE(run("function scriptAdd(a, b) { return a + b; }\n"
                  "function outer(x) { return twice(x) + 1; }"));
  sq_pushroottable(v);
  sq_pushstring(v, "outer", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  sq_pushroottable(v);
  sq_pushinteger(v, 20);
  // The call goes from host to script, into the native and back into script: scriptAdd(20, 20)
  // gives 40 and outer adds 1.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse)));
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 41);
  EXPECT_EQ(sq_gettop(v), 3);  // root table, function, result
}

TEST_F(SqApi, ScriptErrorsFailTheCallAndKeepTheStack) {
  ASSERT_TRUE(run("function boom() { throw \"bad\"; }"));
  sq_pushroottable(v);
  sq_pushstring(v, "boom", -1);
  sq_get(v, -2);
  sq_pushroottable(v);
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse)));
  // The failed call has taken its argument and pushed no result, so the root table and the
  // function remain. A caller pops the same values after a failure, less the result.
  EXPECT_EQ(sq_gettop(v), 2);
  EXPECT_EQ(lastError(), "bad");
  sq_reseterror(v);
  sq_getlasterror(v);
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
}

// What the error handler set by hear_errors heard, each message followed by ";".
std::string heard;
// Starts a fresh record and installs a native handler. The handler receives the error as its first
// argument, in slot 2 after `this`.
void hear_errors(HSQUIRRELVM v) {
  heard.clear();
  sq_newclosure(v, [](HSQUIRRELVM v) -> SQInteger {
    const SQChar* s = "?";
    sq_getstring(v, 2, &s);
    heard += std::string(s) + ";";
    return 0;
  }, 0);
  sq_seterrorhandler(v);
}

TEST_F(SqApi, ErrorHandlerSeesUncaughtErrorsOnly) {
  hear_errors(v);
  EXPECT_TRUE(run("try { throw \"caught\"; } catch (e) {}", true));
  EXPECT_EQ(heard, "");
  EXPECT_FALSE(run("throw \"loose\";", true));
  EXPECT_EQ(heard, "loose;");
  // A call made without raiseerror fails in the same way but does not reach the handler, so the
  // record must not change.
  EXPECT_FALSE(run("throw \"quiet\";", false));
  EXPECT_EQ(heard, "loose;");
}

// A native that calls a script function and goes on when it fails (as
// `include` runs a file) leaves the error behind: the next one is heard too,
// as 3.0.4 hears every uncaught error of a call made with raiseerror.
TEST_F(SqApi, ErrorHandlerHearsEachErrorANativeGoesOnFrom) {
  hear_errors(v);
  setGlobalFunc("go_on", [](HSQUIRRELVM v) -> SQInteger {
    sq_push(v, 2);
    sq_pushroottable(v);
    // The result is ignored on purpose. The native then returns 0, which counts as success, so the
    // outer script runs on to its second go_on call and run returns true.
    sq_call(v, 1, SQFalse, SQTrue);
    sq_poptop(v);
    return 0;
  });
  EXPECT_TRUE(run("go_on(function() { throw \"first\"; });\ngo_on(function() { throw \"second\"; });", true));
  EXPECT_EQ(heard, "first;second;");
  EXPECT_FALSE(run("throw \"third\";", true));
  EXPECT_EQ(heard, "first;second;third;");
}

// A native that calls with errors raised and fails when its call fails (as
// `call` does) passes on an error the handler has heard already; the handler
// hears it once, whatever runs while it is on its way out and returns well: a
// native handler, a script handler that calls a native, a debug hook that
// calls one. The next error is a new one.
TEST_F(SqApi, ErrorHandlerHearsOnceAnErrorANativePassesOn) {
  setGlobalFunc("pass_on", [](HSQUIRRELVM v) -> SQInteger {
    sq_push(v, 2);
    sq_pushroottable(v);
    // Returns SQ_ERROR without setting an error of its own, so the one thrown in the inner call
    // travels on unchanged.
    return SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)) ? SQ_ERROR : 0;
  });
  // Lets a script handler write to the same record as the native one, so all listeners are checked
  // against the same text.
  setGlobalFunc("note", [](HSQUIRRELVM v) -> SQInteger {
    const SQChar* s = "?";
    sq_getstring(v, 2, &s);
    heard += std::string(s) + ";";
    return 0;
  });
  const struct {
    const char* what;
    const char* setup;
  } listeners[] = {
      {"native handler", ""},
      {"script handler", "seterrorhandler(function(e) { note(e); });"},
      {"native handler, script hook", "setdebughook(function(type, src, line, name) { ::type(type); });"},
  };
  const char* calls[] = {"pass_on(thrower)", "thrower.call(this)"};
  // The first place puts the call in the main function. The second puts it two functions deeper,
  // so the error has more script frames to leave on its way out.
  const std::string places[] = {"CALL;", "function f() {\n  CALL;\n}\nfunction g() { f(); }\ng();"};
  for (const auto& l : listeners) {
    for (const char* call : calls) {
      for (std::string src : places) {
        hear_errors(v);
        // A null hook removes the one set by an earlier round. hear_errors has already replaced
        // the handler, so each of the 12 combinations starts from the same state before its setup
        // runs.
        sq_pushnull(v);
        sq_setdebughook(v);
        ASSERT_TRUE(run(l.setup));
        // Replaces the four letters of CALL in this round's copy, which is why the loop takes src
        // by value.
        src.replace(src.find("CALL"), 4, call);
        const std::string what = std::string(l.what) + ", " + src;
        ASSERT_TRUE(run("function thrower() { throw \"first\"; }"));
        EXPECT_FALSE(run(src, true)) << what;
        EXPECT_EQ(heard, "first;") << what;
        EXPECT_FALSE(run("throw \"second\";", true)) << what;
        EXPECT_EQ(heard, "first;second;") << what;
      }
    }
  }
}

// The error handler gets room beyond the limits to report an overflow; the
// room is taken back after it. A second endless recursion in the same VM then
// ends at the same depth, and its report is the first one's, byte for byte.
// One row for each limit: frames, stack slots, native re-entries.
TEST_F(SqApi, ASecondStackOverflowIsReportedLikeTheFirst) {
  std::string manyLocals;
  // With 400 locals each frame takes many stack slots, so the slots run out before the number of
  // frames does. The row without them reaches the frame limit instead.
  for (int i = 0; i < 400; i++) manyLocals += "local a" + std::to_string(i) + " = n;\n";
  struct Row {
    const char* limit;
    std::string script;
  } rows[] = {
      {"frames", "function f(n) {\n  return 1 + f(n + 1);\n}\nf(0);\n"},
      {"stack slots", "function f(n) {\n" + manyLocals + "  return 1 + f(n + 1);\n}\nf(0);\n"},
      {"re-entries", "function f(n) {\n  return 1 + f.call(this, n + 1);\n}\nf(0);\n"},
  };
  // The standard handlers print the error, the call stack and the locals. SetUp sends error output
  // to the same capture as print, so the whole report lands in `out`.
  sqstd_seterrorhandlers(v);
  for (const Row& r : rows) {
    out.clear();
    EXPECT_FALSE(run(r.script, true)) << r.limit;
    const std::string first = out;
    EXPECT_EQ(first.rfind("\nAN ERROR HAS OCCURED [stack overflow]\n", 0), 0u) << r.limit << first.substr(0, 300);
    out.clear();
    EXPECT_FALSE(run(r.script, true)) << r.limit;
    // Compared as a bool, so that a mismatch prints 1500 characters of each report and not two
    // complete ones.
    EXPECT_TRUE(out == first) << r.limit << "\nfirst:\n" << first.substr(0, 1500) << "\nsecond:\n" << out.substr(0, 1500);
  }
}

SQInteger native_throws_cpp(HSQUIRRELVM) { throw std::runtime_error("native failure"); }
SQInteger native_throws_int(HSQUIRRELVM) { throw 7; }

TEST_F(SqApi, NativeExceptionsBecomeCatchableScriptErrors) {
  setGlobalFunc("thrower", native_throws_cpp);
  setGlobalFunc("thrower2", native_throws_int);
  char expected[64];
  // The message names the native by its address and leaves out the exception's own text, so the
  // expected string has to be built at run time.
  snprintf(expected, sizeof(expected), "Exception in native function %p", reinterpret_cast<void*>(native_throws_cpp));
  ASSERT_TRUE(run("::caught <- null; try { thrower(); } catch (e) { ::caught = e; }"));
  eval("caught");
  EXPECT_EQ(topString(), expected);
  sq_pop(v, 1);
  // deep inside script frames, then the VM goes on as before
  ASSERT_TRUE(run("function f(n) { return n == 0 ? thrower2() : f(n - 1); }\n"
                  "::r <- 0; for (local i = 0; i < 50; i++) try { f(10); } catch (e) { ::r++; }"));
  eval("r");
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  // f counts n down from 10 to 0 before the native throws, and each of the 50 rounds must be
  // caught. State left over from one round would add up over the others.
  EXPECT_EQ(r, 50);
  sq_pop(v, 1);
  EXPECT_EQ(sq_gettop(v), 0);
  SQStackInfos si;
  EXPECT_TRUE(SQ_FAILED(sq_stackinfos(v, 0, &si)));  // no frame left behind
  // The same exception without a try fails the host's call and leaves the same message as the last
  // error. The next run shows that the VM still works.
  EXPECT_FALSE(run("thrower();"));
  EXPECT_EQ(lastError(), expected);
  EXPECT_TRUE(run("::ok <- 1 + 1;"));
}

// The handler runs after the native's frame is gone: level 1 is the script
// function that called the native, at the line of the call.
TEST_F(SqApi, NativeErrorsAreReportedAtTheCallingScriptLevel) {
  static std::vector<std::string> levels;
  sq_newclosure(v, [](HSQUIRRELVM v) -> SQInteger {
    levels.clear();
    SQStackInfos si;
    // Walks outward from level 0, the handler itself, until no frame is left. A function without a
    // name is recorded as "-".
    for (SQInteger level = 0; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); level++)
      levels.push_back(std::string(si.funcname ? si.funcname : "-") + ":" + std::to_string(si.line));
    return 0;
  }, 0);
  sq_seterrorhandler(v);
  setGlobalFunc("thrower", native_throws_cpp);
  setGlobalFunc("failer", [](HSQUIRRELVM v) -> SQInteger { return sq_throwerror(v, "failed"); });
  struct Row {
    const char* call;
    const char* error;
  } rows[] = {{"thrower", nullptr}, {"failer", "failed"}};
  for (const Row& r : rows) {
    std::string src = std::string("function f() {\n  ") + r.call + "();\n}\nf();";
    EXPECT_FALSE(run(src, true));
    ASSERT_EQ(levels.size(), 3u) << r.call;
    EXPECT_EQ(levels[1], "f:2") << r.call;
    EXPECT_EQ(levels[2], "main:4") << r.call;
    // The thrower row has no text, because its message contains an address and is checked in the
    // test above.
    if (r.error) {
      EXPECT_EQ(lastError(), r.error);
    }
  }
}

TEST_F(SqApi, NativeClosureWithFreeVariable) {
  sq_pushroottable(v);
  sq_pushstring(v, "counter", -1);
  sq_pushinteger(v, 100);  // the free variable
  // The trailing 1 tells sq_newclosure to take one value, the 100, off the stack and keep it with
  // the function. In counter(5) the frame is `this`, 5 and 100.
  sq_newclosure(v, [](HSQUIRRELVM v) -> SQInteger {
    SQInteger base = 0, arg = 0;
    // free variables follow the arguments on the stack
    EXPECT_EQ(sq_gettop(v), 3);
    sq_getinteger(v, 2, &arg);
    sq_getinteger(v, 3, &base);
    sq_pushinteger(v, base + arg);
    return 1;
  }, 1);
  // The count of 2 includes `this`. In the mask "." accepts any type for `this` and "n" wants a
  // number, so a string and a missing argument are both refused before the native runs.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setparamscheck(v, 2, ".n")));
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  eval("counter(5)");
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 105);
  sq_pop(v, 1);
  EXPECT_FALSE(run("counter(\"x\")"));
  EXPECT_EQ(lastError(), "parameter 1 has an invalid type 'string' ; expected: 'integer|float'");
  EXPECT_FALSE(run("counter()"));
  EXPECT_EQ(lastError(), "wrong number of parameters");
  eval("counter");
  // Pushes the variable's value as well as returning a name, and every free variable of a native
  // gets this same name. The value is popped before the next step.
  const SQChar* name = sq_getfreevariable(v, -1, 0);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "@NATIVE");
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 100);
  sq_pop(v, 1);
  sq_pushinteger(v, 1000);
  // Takes the new value from the top, with the closure just below it at -2. The change is made in
  // the closure that the global refers to, so counter(1) then gives 1000 + 1.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setfreevariable(v, -2, 0)));
  // Index 1 is past the only free variable. The result is null and nothing is pushed, so the
  // single pop below removes the closure.
  EXPECT_EQ(sq_getfreevariable(v, -1, 1), nullptr);
  sq_pop(v, 1);
  eval("counter(1)");
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 1001);
}

TEST_F(SqApi, ParamsCheckFromTheMask) {
  sq_newclosure(v, [](HSQUIRRELVM) -> SQInteger { return 0; }, 0);
  // The count is taken from the mask itself: ".", "s|n" and "b" are three parameters, and the
  // space between them is skipped.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setparamscheck(v, SQ_MATCHTYPEMASKSTRING, ".s|n b")));
  SQInteger np = 0, nf = 0;
  sq_getclosureinfo(v, -1, &np, &nf);
  EXPECT_EQ(np, 3);
  EXPECT_EQ(nf, 0);
  // "q" is not a type letter, so the mask is rejected.
  EXPECT_TRUE(SQ_FAILED(sq_setparamscheck(v, 1, "q")));
  EXPECT_EQ(lastError(), "invalid typemask");
}

TEST_F(SqApi, HostReferencesAreCollectorRoots) {
  // The table refers to itself, so a count of references alone could not free it. Only the
  // collector can.
  ASSERT_TRUE(run("::cyc <- {}; cyc.self <- cyc; cyc.v <- 5;"));
  HSQOBJECT ref;
  sq_resetobject(&ref);
  eval("cyc");
  sq_getstackobj(v, -1, &ref);
  sq_addref(v, &ref);
  sq_addref(v, &ref);
  sq_pop(v, 1);
  ASSERT_TRUE(run("delete ::cyc;"));
  // The count covers the host's two references and not the table's reference to itself. With the
  // global deleted and the stack popped, they alone keep the table alive through the collection.
  EXPECT_EQ(sq_getrefcount(v, &ref), 2u);
  sq_collectgarbage(v);
  sq_pushobject(v, ref);
  sq_pushstring(v, "v", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  SQInteger x = 0;
  sq_getinteger(v, -1, &x);
  EXPECT_EQ(x, 5);
  sq_pop(v, 2);
  // The first release leaves one reference and returns false. The second drops the last one,
  // returns true and resets the handle to null.
  EXPECT_EQ(sq_release(v, &ref), SQFalse);
  EXPECT_EQ(sq_release(v, &ref), SQTrue);
  EXPECT_EQ(ref._type, OT_NULL);
  // Nothing outside the cycle refers to the table any more, so the collector finds exactly this
  // one object.
  EXPECT_EQ(sq_collectgarbage(v), 1);
}

TEST_F(SqApi, RawObjectConversions) {
  HSQOBJECT o;
  sq_resetobject(&o);
  EXPECT_EQ(o._type, OT_NULL);
  eval("3.75");
  sq_getstackobj(v, -1, &o);
  // These conversions report no error. Numbers convert, with 3.75 cut to 3, and a type that does
  // not fit gives 0, false or null. A float is not a bool here, so even 3.75 gives false.
  EXPECT_EQ(sq_objtointeger(&o), 3);
  EXPECT_FLOAT_EQ(sq_objtofloat(&o), 3.75f);
  EXPECT_EQ(sq_objtostring(&o), nullptr);
  EXPECT_EQ(sq_objtobool(&o), SQFalse);
  eval("\"s\"");
  sq_getstackobj(v, -1, &o);
  EXPECT_STREQ(sq_objtostring(&o), "s");
  EXPECT_EQ(sq_objtointeger(&o), 0);
  eval("true");
  sq_getstackobj(v, -1, &o);
  EXPECT_EQ(sq_objtobool(&o), SQTrue);
  EXPECT_EQ(sq_objtouserpointer(&o), nullptr);
}

TEST_F(SqApi, ThrowObjectAndCallee) {
  setGlobalFunc("throwtable", [](HSQUIRRELVM v) -> SQInteger {
    sq_newtable(v);
    sq_pushstring(v, "code", -1);
    sq_pushinteger(v, 9);
    sq_newslot(v, -3, SQFalse);
    // sq_newslot has taken the key and the value, so the table is on top again. It becomes the
    // error itself, and the script's catch can read its fields.
    return sq_throwobject(v);
  });
  // sq_getcallee pushes the closure that is running, so the script can compare it with the global
  // it called.
  setGlobalFunc("me", [](HSQUIRRELVM v) -> SQInteger { return SQ_SUCCEEDED(sq_getcallee(v)) ? 1 : SQ_ERROR; });
  ASSERT_TRUE(run("::c <- 0; try { throwtable(); } catch (e) { ::c = e.code; } ::same <- me() == me;"));
  eval("c");
  SQInteger c = 0;
  sq_getinteger(v, -1, &c);
  EXPECT_EQ(c, 9);
  eval("same");
  SQBool b = SQFalse;
  sq_getbool(v, -1, &b);
  EXPECT_EQ(b, SQTrue);
}

TEST_F(SqApi, RegistryAndConstTables) {
  sq_pushregistrytable(v);
  sq_pushstring(v, "hidden", -1);
  sq_pushinteger(v, 3);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  // The registry belongs to the host: a name stored there is not found by a script.
  EXPECT_FALSE(run("return hidden;"));
  sq_pushconsttable(v);
  sq_pushstring(v, "LIMIT", -1);
  sq_pushinteger(v, 77);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  // A constant is looked up when the script is compiled, so the host has to add it before the
  // compilation, as it does here.
  eval("LIMIT");
  SQInteger i = 0;
  sq_getinteger(v, -1, &i);
  EXPECT_EQ(i, 77);
  sq_pop(v, 1);
  sq_newtable(v);
  // Takes the new table from the top of the stack. Scripts run from here on see only what this
  // table holds.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setroottable(v)));
  EXPECT_FALSE(run("print(1);"));  // a fresh root table has no print
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_setconsttable(v)));
}

TEST_F(SqApi, ThreadsShareTheRootTable) {
  ASSERT_TRUE(run("::shared <- 12;"));
  // The new thread object is left on v's stack, which keeps t alive for as long as the test uses
  // it.
  HSQUIRRELVM t = sq_newthread(v, 64);
  EXPECT_EQ(sq_gettype(v, -1), OT_THREAD);
  HSQUIRRELVM got = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getthread(v, -1, &got)));
  EXPECT_EQ(got, t);
  const char* src = "return shared + 1;";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(t, src, SQInteger(strlen(src)), "t", SQFalse)));
  sq_pushroottable(t);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(t, 1, SQTrue, SQFalse)));
  // Each thread has its own stack, so the result has to be copied from the top of t to v before v
  // can read it.
  sq_move(v, t, -1);
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 13);
  EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_IDLE);
}

TEST_F(SqApi, SuspendAndWakeUpAThread) {
  HSQUIRRELVM t = sq_newthread(v, 64);
  // The native must return what sq_suspendvm returns, because that code is what tells the VM to
  // stop here.
  setGlobalFunc("pause", [](HSQUIRRELVM v) -> SQInteger { return sq_suspendvm(v); });
  const char* src = "::step <- 1; pause(); ::step = 2; return 5;";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(t, src, SQInteger(strlen(src)), "t", SQFalse)));
  sq_pushroottable(t);
  // The call succeeds although the script has not finished. Only the state tells a suspended
  // thread from one that is done.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(t, 1, SQTrue, SQFalse)));
  EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_SUSPENDED);
  eval("step");
  SQInteger s = 0;
  sq_getinteger(v, -1, &s);
  EXPECT_EQ(s, 1);
  // The first flag says that no value is passed in, the second asks for the script's result, and
  // the last says that no error is raised inside. The script goes on after pause() and leaves 5 on
  // t's stack.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(t, SQFalse, SQTrue, SQFalse, SQFalse)));
  EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_IDLE);
  sq_getinteger(t, -1, &s);
  EXPECT_EQ(s, 5);
  EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(t, SQFalse, SQFalse, SQFalse, SQFalse)));
  // Suspending is possible only from a native that a script has called. Here the host calls it
  // directly, so it fails.
  EXPECT_TRUE(SQ_FAILED(sq_suspendvm(v)));
}

// The main VM suspends as a thread does: the host's call returns with the VM
// suspended, and waking it up finishes the script.
TEST_F(SqApi, MainVMSuspendsAndWakesUp) {
  const char* src = "::step <- 1; ::step = suspend(\"out\"); return 7;";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, SQInteger(strlen(src)), "main", SQFalse)));
  sq_pushroottable(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
  EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_SUSPENDED);
  eval("step");  // the host may still call in
  SQInteger step = 0;
  sq_getinteger(v, -1, &step);
  EXPECT_EQ(step, 1);
  sq_pop(v, 1);
  sq_pushstring(v, "woken", -1);
  // The first flag is set, so the string on top becomes the result of suspend(). The script stores
  // it in `step`, which is why the last check reads "woken".
  ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(v, SQTrue, SQTrue, SQFalse, SQFalse)));
  EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 7);
  eval("step");
  EXPECT_EQ(topString(), "woken");
}

TEST_F(SqApi, ForeignPointersAndReleaseHooks) {
  static int released = 0;
  int tag = 0;
  sq_setforeignptr(v, &tag);
  EXPECT_EQ(sq_getforeignptr(v), &tag);
  sq_setsharedforeignptr(v, &released);
  // The hook gets the shared foreign pointer, here the address of the counter, and must run once
  // when the VM closes.
  sq_setsharedreleasehook(v, [](SQUserPointer p, SQInteger) -> SQInteger {
    ++*static_cast<int*>(p);
    return 0;
  });
  sq_close(v);
  // Keeps TearDown from closing the VM a second time.
  v = nullptr;
  EXPECT_EQ(released, 1);
  EXPECT_EQ(sq_getversion(), SQUIRREL_VERSION_NUMBER);
}

// Each VM on its own thread, then one VM driven by two threads in turn.
TEST(SqApiThreads, IndependentVMsRunConcurrently) {
  auto work = [](HSQUIRRELVM v, int seed, SQInteger* out) {
    // The keys are i % 97, so 20000 rounds leave 97 entries, and the seed is added to tell the
    // runs apart: seed 3 gives 100. The table that refers to itself gives the collector work on
    // each thread.
    std::string src = "local t = {}; for (local i = 0; i < 20000; i++) t[i % 97] <- [i, \"s\" + i];"
                      "local c = {}; c.me <- c; collectgarbage(); return t.len() + " + std::to_string(seed) + ";";
    sq_compilebuffer(v, src.c_str(), SQInteger(src.size()), "t", SQFalse);
    sq_pushroottable(v);
    if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse))) sq_getinteger(v, -1, out);
    // Empties the stack, so the same VM can be used for another run.
    sq_settop(v, 0);
  };
  const int kThreads = 4;
  HSQUIRRELVM vms[kThreads];
  SQInteger results[kThreads] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++) {
    vms[i] = sq_open(256);
    threads.emplace_back(work, vms[i], i, &results[i]);
  }
  // Every thread is joined before its result is read or its VM is used again.
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; i++) EXPECT_EQ(results[i], 97 + i);
  SQInteger again = 0;
  // The first VM moves to a new thread once its old one has ended. With seed 10 the result is 97 +
  // 10.
  std::thread([&] { work(vms[0], 10, &again); }).join();
  EXPECT_EQ(again, 107);
  for (int i = 0; i < kThreads; i++) sq_close(vms[i]);
}

// Each misuse fails and leaves the reason in the last error; the stack keeps its height.
TEST_F(SqApi, MisuseFailsWithTheLastErrorSet) {
  // Each misuse is a lambda without captures, so it fits a plain function pointer. It finds the
  // string "s" alone on the stack.
  struct Case {
    const char* what;
    SQRESULT (*misuse)(HSQUIRRELVM);
    const char* error;
  };
  const Case cases[] = {
      {"integer of a string", [](HSQUIRRELVM v) { SQInteger i; return sq_getinteger(v, -1, &i); },
       "wrong argument type, expected 'integer' got 'string'"},
      {"float of a string", [](HSQUIRRELVM v) { SQFloat f; return sq_getfloat(v, -1, &f); },
       "wrong argument type, expected 'float' got 'string'"},
      {"bool of a string", [](HSQUIRRELVM v) { SQBool b; return sq_getbool(v, -1, &b); },
       "wrong argument type, expected 'bool' got 'string'"},
      {"string outside the frame", [](HSQUIRRELVM v) { const SQChar* c; return sq_getstring(v, 7, &c); },
       "wrong argument type, expected 'string' got 'null'"},
      {"thread of a string", [](HSQUIRRELVM v) { HSQUIRRELVM t; return sq_getthread(v, -1, &t); },
       "wrong argument type, expected 'thread' got 'string'"},
      {"call with more arguments than values", [](HSQUIRRELVM v) { return sq_call(v, 5, SQFalse, SQFalse); },
       "wrong number of parameters"},
      {"call of a string", [](HSQUIRRELVM v) {
         // Pushes `this`, which puts "s" in the place of the function to call.
         sq_pushroottable(v);
         return sq_call(v, 1, SQFalse, SQFalse);
       },
       "attempt to call 'string'"},
      {"new slot in a string", [](HSQUIRRELVM v) {
         // The key 1 and the value 2 go above "s", which leaves it at -3 as the target.
         sq_pushinteger(v, 1);
         sq_pushinteger(v, 2);
         return sq_newslot(v, -3, SQFalse);
       },
       "wrong argument type, expected 'table or class' got 'string'"},
      {"next over an integer", [](HSQUIRRELVM v) {
         sq_pushinteger(v, 1);
         sq_pushnull(v);
         // The result is kept in a variable because the two pushed values are popped before
         // returning.
         SQRESULT r = sq_next(v, -2);
         sq_pop(v, 2);
         return r;
       },
       "wrong argument type, expected 'table, array, class, instance or string' got 'integer'"},
      {"class from a table base", [](HSQUIRRELVM v) {
         sq_newtable(v);
         // The flag says that a base class lies on the stack, so the table just pushed is taken as
         // the base.
         return sq_newclass(v, SQTrue);
       },
       "invalid base type"},
      {"instance of a table", [](HSQUIRRELVM v) {
         sq_newtable(v);
         SQRESULT r = sq_createinstance(v, -1);
         sq_pop(v, 1);
         return r;
       },
       "wrong argument type, expected 'class' got 'table'"},
      {"resume of a string", [](HSQUIRRELVM v) { return sq_resume(v, SQFalse, SQFalse); },
       "only generators can be resumed"},
      {"wake-up of an idle thread", [](HSQUIRRELVM v) { return sq_wakeupvm(v, SQFalse, SQFalse, SQFalse, SQFalse); },
       "cannot resume a vm that is not running any code"},
  };
  for (const Case& c : cases) {
    sq_settop(v, 0);
    sq_pushstring(v, "s", -1);
    // Clears the error of the case before, so a misuse that fails without setting one cannot pass
    // on an old message.
    sq_reseterror(v);
    EXPECT_TRUE(SQ_FAILED(c.misuse(v))) << c.what;
    EXPECT_EQ(lastError(), c.error) << c.what;
  }
}

// A native that pops more than it owns, or reads past its arguments, cannot reach
// the values of the script that called it.
TEST_F(SqApi, NativesStayInsideTheirFrame) {
  setGlobalFunc("greedy", [](HSQUIRRELVM v) -> SQInteger {
    // The frame holds only `this`, 1 and 2, so the pop, the remove and the settop all ask for more
    // than there is.
    sq_pop(v, 100);
    sq_remove(v, -50);
    sq_settop(v, -3);
    sq_pushinteger(v, sq_gettype(v, 9) == OT_NULL && sq_gettype(v, -9) == OT_NULL ? 1 : 0);
    return 1;
  });
  // The locals of the caller are the witness: 10 + 20 plus the 1 for two null reads outside the
  // frame makes 31. Damage to either local would change the sum.
  eval("(function() { local a = 10, b = 20; local r = greedy(1, 2); return a + b + r; })()");
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 31);
}

TEST_F(SqApi, ResumeAGeneratorFromTheHost) {
  eval("(function() { yield 1; yield 2; return 3; })()");
  SQInteger got[3] = {};
  for (SQInteger& g : got) {
    // The generator has to be on top for each resume, so the value it hands over is popped again.
    // The returned 3 arrives like a yielded value, and only the fourth resume finds the generator
    // dead.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_resume(v, SQTrue, SQFalse))) << lastError();
    sq_getinteger(v, -1, &g);
    sq_pop(v, 1);
  }
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[1], 2);
  EXPECT_EQ(got[2], 3);
  EXPECT_TRUE(SQ_FAILED(sq_resume(v, SQFalse, SQFalse)));
  EXPECT_EQ(lastError(), "resuming dead generator");
  EXPECT_EQ(sq_gettop(v), 1);
}

TEST_F(SqApi, WakeUpWithAnErrorRaisesItWhereTheThreadStopped) {
  HSQUIRRELVM t = sq_newthread(v, 64);
  setGlobalFunc("pause", [](HSQUIRRELVM v) -> SQInteger { return sq_suspendvm(v); });
  const char* src = "try { pause(); return \"not thrown\"; } catch (e) { return \"caught \" + e; }";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(t, src, SQInteger(strlen(src)), "t", SQFalse)));
  sq_pushroottable(t);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(t, 1, SQTrue, SQFalse)));
  ASSERT_EQ(sq_getvmstate(t), SQ_VMSTATE_SUSPENDED);
  // Sets the last error on t while it is suspended. The final flag of the wake-up raises it at
  // pause(), inside the try, so the wake-up itself succeeds with the text from the catch.
  sq_throwerror(t, "stop");
  ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(t, SQFalse, SQTrue, SQFalse, SQTrue)));
  const SQChar* s = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(t, -1, &s)));
  EXPECT_STREQ(s, "caught stop");
}

TEST_F(SqApi, ResurrectUnreachableHandsCyclesBack) {
  // When the script ends its locals are gone, but the array holds the table and the table holds
  // the array, so both stay allocated and unreachable.
  ASSERT_TRUE(run("local a = [], b = { x = a }; a.append(b);"));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_resurrectunreachable(v)));
  EXPECT_EQ(sq_gettype(v, -1), OT_ARRAY);
  // The result is a new array with the two lost objects in it. Holding it makes them reachable
  // again.
  EXPECT_EQ(sq_getsize(v, -1), 2);
  sq_pop(v, 1);
  EXPECT_EQ(sq_collectgarbage(v), 2);  // unreachable again once the array is gone; now freed
  ASSERT_TRUE(SQ_SUCCEEDED(sq_resurrectunreachable(v)));
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
}

TEST_F(SqApi, ScratchpadGrows) {
  SQChar* p = sq_getscratchpad(v, 10);
  ASSERT_NE(p, nullptr);
  // A larger request may move the buffer, so the pointer from the first call must not be used
  // after this one.
  SQChar* q = sq_getscratchpad(v, 100000);
  ASSERT_NE(q, nullptr);
  // Writes the last of the 100000 characters asked for, to show that the full size is there.
  q[99999] = 'x';
}

}  // namespace
