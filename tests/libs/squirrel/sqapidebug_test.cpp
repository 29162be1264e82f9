// The C API's debug interface: call-stack levels, locals, hooks and the
// engine's one-value debug print.
#include <cstring>
#include <string>
#include <vector>

#include "misc/qy_log.h"
#include "sq_fixture.h"

namespace {

using SqApiDebug = SqFixture;

std::vector<std::string> g_levels;

SQInteger record_stack(HSQUIRRELVM v) {
  // Walks outward from level 0, the native itself, until sq_stackinfos fails past the outermost
  // frame, so the loop needs no depth known in advance.
  g_levels.clear();
  SQStackInfos si;
  for (SQInteger level = 0; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); level++)
    g_levels.push_back(std::string(si.funcname ? si.funcname : "-") + "@" + (si.source ? si.source : "-") + ":" +
                       std::to_string(si.line));
  return 0;
}

TEST_F(SqApiDebug, StackInfosNameNativeFrames) {
  setGlobalFunc("where", record_stack);
  ASSERT_TRUE(run("function inner() {\n  where();\n}\nfunction outer() {\n  inner();\n}\nouter();"));
  EXPECT_EQ(g_levels, (std::vector<std::string>{"where@NATIVE:-1", "inner@test:2", "outer@test:5", "main@test:7"}));
}

TEST_F(SqApiDebug, LocalsOfEachLevel) {
  // Static, because the native must be a plain function pointer: a lambda with captures would not
  // convert to one, while a static local needs no capture.
  static std::vector<std::string> locals;
  setGlobalFunc("dump", [](HSQUIRRELVM v) -> SQInteger {
    locals.clear();
    const SQChar* name;
    // Level 1 is the caller of dump. While a name comes back, its value has been pushed, and
    // sq_tostring adds a second slot, so each pass pops two; a null name ends the loop with
    // nothing pushed.
    for (SQUnsignedInteger seq = 0; (name = sq_getlocal(v, 1, seq)); seq++) {
      sq_tostring(v, -1);
      const SQChar* s;
      sq_getstring(v, -1, &s);
      locals.push_back(std::string(name) + "=" + s);
      sq_pop(v, 2);
    }
    EXPECT_EQ(sq_getlocal(v, 0, 0), nullptr);  // a native frame has no named locals
    SQFunctionInfo fi;
    EXPECT_TRUE(SQ_FAILED(sq_getfunctioninfo(v, 0, &fi)));
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getfunctioninfo(v, 1, &fi)));
    EXPECT_STREQ(fi.name, "f");
    EXPECT_STREQ(fi.source, "test");
    return 0;
  });
  ASSERT_TRUE(run("function f(a) { local b = a * 2; dump(); }\nf(21);"));
  ASSERT_EQ(locals.size(), 3u);
  EXPECT_EQ(locals[0], "b=42");  // the last declared first
  EXPECT_EQ(locals[1], "a=21");
  // `this` occupies the first slot of the frame and so is listed last. Its text goes on with an
  // address that differs between runs, so only the prefix is compared.
  EXPECT_EQ(locals[2].rfind("this=(table", 0), 0u) << locals[2];
}

std::string g_events;

void native_hook(HSQUIRRELVM, SQInteger type, const SQChar* src, SQInteger line, const SQChar* fname) {
  g_events += char(type);
  g_events += std::string(fname ? fname : "-") + ":" + std::to_string(line) + " ";
  EXPECT_STREQ(src, "test");
}

// Lines are heard from code compiled with debug information only.
TEST_F(SqApiDebug, NativeDebugHookSeesCallsReturnsAndLines) {
  // The switch acts at compile time, so it has to be set before g is compiled; turning it on later
  // would not give g line events.
  sq_enabledebuginfo(v, SQTrue);
  ASSERT_TRUE(run("function g(x) {\n  return x + 1;\n}\n"));
  g_events.clear();
  sq_setnativedebughook(v, native_hook);
  ASSERT_TRUE(run("local y = g(1);\ny = y + 1;"));
  sq_setnativedebughook(v, nullptr);
  EXPECT_EQ(g_events, "cmain:1 lmain:1 cg:2 lg:2 rg:2 lmain:2 rmain:2 ");
  g_events.clear();
  // g still carries its line information, so the silence here comes from removing the hook alone.
  ASSERT_TRUE(run("g(1);"));
  EXPECT_EQ(g_events, "");
  sq_enabledebuginfo(v, SQFalse);
  ASSERT_TRUE(run("function q(x) {\n  return x + 1;\n}\n"));
  g_events.clear();
  sq_setnativedebughook(v, native_hook);
  ASSERT_TRUE(run("local y = q(1);\ny = y + 1;"));
  sq_setnativedebughook(v, nullptr);
  // Same script shape as before without debug information: the four call and return events stay,
  // with their lines, and the three 'l' events are gone.
  EXPECT_EQ(g_events, "cmain:1 cq:2 rq:2 rmain:2 ");
}

TEST_F(SqApiDebug, TailCallsKeepCallsAndReturnsPaired) {
  ASSERT_TRUE(run("function down(n) { if (n == 0) return 0; return down(n - 1); }"));
  g_events.clear();
  sq_setnativedebughook(v, native_hook);
  ASSERT_TRUE(run("down(3);"));
  sq_setnativedebughook(v, nullptr);
  size_t calls = 0, returns = 0;
  for (size_t p = 0; p < g_events.size(); p++) {
    // Looks only at the first letter of each event, at position 0 or after a space, so a 'c' or
    // 'r' inside a function name is not counted.
    if (p > 0 && g_events[p - 1] != ' ') continue;
    calls += g_events[p] == 'c';
    returns += g_events[p] == 'r';
  }
  // main plus down(3), down(2), down(1) and down(0) make five calls. A tail call reuses its
  // caller's frame, yet a return must be reported for each of them.
  EXPECT_EQ(calls, 5u) << g_events;
  EXPECT_EQ(returns, 5u) << g_events;
}

TEST_F(SqApiDebug, ScriptDebugHookDoesNotHookItself) {
  // With debug information on, the hook function has line events of its own; the log must still
  // show none of them, or the hook would feed itself.
  sq_enabledebuginfo(v, SQTrue);
  ASSERT_TRUE(run("::log <- [];\n"
                  "function hook(type, src, line, name) { ::log.append(type.tochar() + name); }\n"
                  "function h() { return 1; }"));
  // sq_setdebughook takes the hook from the stack top: here the closure, further down a null that
  // switches it off.
  eval("hook");
  sq_setdebughook(v);
  ASSERT_TRUE(run("h();"));
  sq_pushnull(v);
  sq_setdebughook(v);
  // Runs after the hook is off, since otherwise the loop would append to the very array it walks.
  ASSERT_TRUE(run("::joined <- \"\"; foreach (e in ::log) ::joined += e + \" \";"));
  eval("joined");
  EXPECT_EQ(topString(), "cmain lmain ch lh rh rmain ");
}

TEST_F(SqApiDebug, ThreadsInheritTheHook) {
  sq_enabledebuginfo(v, SQTrue);
  g_events.clear();
  sq_setnativedebughook(v, native_hook);
  // The hook must be set before this call, because the new thread takes it over when it is
  // created. The thread has its own stack, so the compile, the root table and the call all use t.
  HSQUIRRELVM t = sq_newthread(v, 64);
  const char* src = "return 1;";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(t, src, SQInteger(strlen(src)), "test", SQFalse)));
  sq_pushroottable(t);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(t, 1, SQFalse, SQFalse)));
  EXPECT_EQ(g_events, "cmain:1 lmain:1 rmain:1 ");
}

std::string last_log_line() {
  DynArray<int> lines;
  DynArray<char> text;
  copy_debug_log(lines, text);
  if (lines.size() == 0) return "";
  // The entries of lines are used as offsets into text, so the last one marks where the newest
  // line starts and the rest of the text belongs to it.
  int start = lines[lines.size() - 1];
  return std::string(text.data + start, size_t(text.size() - start));
}

SQInteger some_native(HSQUIRRELVM) { return 0; }

TEST_F(SqApiDebug, DebugObjectPrintsOneValue) {
  struct Row {
    const char* expr;
    const char* line;
  } rows[] = {{"\"hello\"", "hello"}, {"42", "(null)"}, {"null", "(null)"}, {"[1]", "(null)"}};
  // Only a string prints its content in these rows; an integer, a null and an array all come out
  // as "(null)". The search is for a substring, so whatever else the log puts on the line does not
  // matter.
  for (const Row& r : rows) {
    eval(r.expr);
    HSQOBJECT o;
    sq_getstackobj(v, -1, &o);
    sq_debug_object(&o);
    EXPECT_NE(last_log_line().find(r.line), std::string::npos) << r.expr << " -> " << last_log_line();
    sq_pop(v, 1);
  }
  char expected[64];
  sq_newclosure(v, some_native, 0);
  HSQOBJECT o;
  sq_getstackobj(v, -1, &o);
  sq_debug_object(&o);
  // The text shows the address of the C function, not of the closure object. Formatting the
  // expected value with the same %p keeps the test independent of how the platform prints
  // pointers.
  snprintf(expected, sizeof(expected), "(native func %p)", reinterpret_cast<void*>(some_native));
  EXPECT_NE(last_log_line().find(expected), std::string::npos) << last_log_line();
  sq_newclass(v, SQFalse);
  sq_createinstance(v, -1);
  // Any address will do as the user pointer, since it is only printed. No release hook is set, so
  // that field is expected to be null.
  sq_setinstanceup(v, -1, &g_events);
  sq_getstackobj(v, -1, &o);
  sq_debug_object(&o);
  snprintf(expected, sizeof(expected), "(instance UP=%p hook=%p)", static_cast<void*>(&g_events), nullptr);
  EXPECT_NE(last_log_line().find(expected), std::string::npos) << last_log_line();
}

}  // namespace
