// Opening VMs, loading files, the compile-error line and the call-stack print.
#include <gtest/gtest.h>

#include "misc/qy_utils.h"
#include "sqbind_fixture.h"

namespace {

using namespace sqbind;

TEST_F(SqbindTest, CompileErrorIsOneLineWithTheVirtualPath) {
  EXPECT_FALSE(runFile("local x = 1;\nlocal y = ;\n"));
  EXPECT_EQ(logged(), "test.nut(2,12): error: expression expected\n");
}

// A host that throws from the VM after a failed load names the missing file.
TEST_F(SqbindTest, EmptyFileRunsAndMissingFileFailsNamingTheFile) {
  SQInteger top = sq_gettop(vm);
  EXPECT_TRUE(runFile(""));
  EXPECT_EQ(logged(), "");
  EXPECT_FALSE(do_file(vm, "missing.nut"));
  EXPECT_FALSE(compile_file(vm, "gone.nut"));
  EXPECT_FALSE(do_file_std(vm, (dir / "none.nut").c_str()));
  EXPECT_EQ(sq_gettop(vm), top);
  EXPECT_EQ(logged(), "missing.nut: error: can't read script file 'missing.nut'\n"
                      "gone.nut: error: can't read script file 'gone.nut'\n" +
                          (dir / "none.nut").string() + ": error: can't read script file '" +
                          (dir / "none.nut").string() + "'\n");
  EXPECT_EQ(std::string(SquirrelError(vm).msg), "can't read script file '" + (dir / "none.nut").string() + "'");
}

TEST_F(SqbindTest, NativeFilesLoadAlike) {
  writeFile("std.nut", "x <- 3;");
  SQInteger top = sq_gettop(vm);
  EXPECT_TRUE(do_file_std(vm, (dir / "std.nut").c_str()));
  EXPECT_EQ(getGlobal<int>(vm, "x"), 3);
  EXPECT_FALSE(do_file_std(vm, (dir / "none.nut").c_str()));
  EXPECT_FALSE(do_file_std(vm, "std.nut"));  // a virtual path is no native one
  ASSERT_TRUE(compile_file_std(vm, (dir / "std.nut").c_str()));
  EXPECT_EQ(sq_gettop(vm), top + 1);
  sq_settop(vm, top);
}

TEST_F(SqbindTest, CompileFileLeavesTheFunction) {
  writeFile("f.nut", "return 40 + 2;");
  ASSERT_TRUE(compile_file(vm, "f.nut"));
  sq_pushroottable(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQTrue)));
  EXPECT_EQ(get<int>(vm, -1), 42);
  sq_pop(vm, 2);
}

TEST_F(SqbindTest, ScriptPrintGoesToTheLogUnchanged) {
  EXPECT_TRUE(runFile("print(\"a\" + 1); print(\"b\\n\");"));
  EXPECT_EQ(logged(), "a1b\n");
}

const char* callstack_script =
    "function inner(a) {\n"
    "  local f = 2.5;\n"
    "  local s = \"txt\";\n"
    "  local b = false;\n"
    "  local third = 1.0 / 3;\n"
    "  throw \"boom\";\n"
    "}\n"
    "function outer() {\n"
    "  local t = {}, arr = [1], n = null;\n"
    "  inner(7);\n"
    "}\n"
    "outer();\n";

TEST_F(SqbindTest, RunTimeErrorPrintsCallstackAndLocals) {
  EXPECT_FALSE(runFile(callstack_script));
  std::string path = (dir / "test.nut").string();
  EXPECT_EQ(logged(),
            "\nCALLSTACK\n" +
                path + "(6): ERROR: boom (in inner())\n" +
                path + "(10): function outer() (CALLSTACK)\n" +
                path + "(12): function main() (CALLSTACK)\n"
                "\nLOCALS\n"
                "[third] 0.33333334326744\n"
                "[b] false\n"
                "[s] \"txt\"\n"
                "[f] 2.5\n"
                "[a] 7\n"
                "[this] TABLE\n"
                "[n] NULL\n"
                "[arr] ARRAY\n"
                "[t] TABLE\n"
                "[this] TABLE\n"
                "[vargv] ARRAY\n"
                "[this] TABLE\n");
}

// An endless recursion is 20,000 levels deep when it overflows: the log gets
// its first and last ten levels and one line for those between, then the locals.
TEST_F(SqbindTest, StackOverflowFoldsTheMiddleOfTheCallstack) {
  EXPECT_FALSE(runFile("function f(n) {\n  return 1 + f(n + 1);\n}\nf(0);\n"));
  const std::string path = (dir / "test.nut").string(), deeper = path + "(2): function f() (CALLSTACK)\n";
  std::string nine;
  for (int i = 0; i < 9; i++) nine += deeper;
  const std::string log = logged();
  EXPECT_EQ(log.substr(0, log.find("\nLOCALS\n")), "\nCALLSTACK\n" + path + "(2): ERROR: stack overflow (in f())\n" + nine +
                                                      "... 19980 levels left out ...\n" + nine + path +
                                                      "(4): function main() (CALLSTACK)\n");
  EXPECT_EQ(log.find("\nLOCALS\n[n] 19998\n[this] TABLE\n[n] 19997\n"), log.find("\nLOCALS\n"));
}

SQInteger call_back(SQVM* vm) {
  sq_pushroottable(vm);
  sq_pushstring(vm, "fail", -1);
  sq_get(vm, -2);
  sq_pushroottable(vm);
  return SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue)) ? SQ_ERROR : 0;
}

void set_call_back(SQVM* vm) {
  sq_pushroottable(vm);
  sq_pushstring(vm, "call_back", -1);
  sq_newclosure(vm, call_back, 0);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
}

// A native level between script levels has no source path and line -1.
TEST_F(SqbindTest, NativeLevelPrintsEmptyPath) {
  set_call_back(vm);
  clearLog();
  EXPECT_FALSE(runFile("function fail() { throw \"deep\"; }\ncall_back();\n"));
  std::string path = (dir / "test.nut").string();
  std::string log = logged();
  EXPECT_EQ(log.substr(0, log.find("\nLOCALS\n")),
            "\nCALLSTACK\n" + path + "(1): ERROR: deep (in fail())\n" + "(-1): function unknown() (CALLSTACK)\n" +
                path + "(2): function main() (CALLSTACK)\n");
}

// The native fails with the error of its call, which the handler has reported
// already: the log holds that report once.
TEST_F(SqbindTest, AnErrorANativePassesOnIsReportedOnce) {
  set_call_back(vm);
  clearLog();
  EXPECT_FALSE(runFile("function fail() { throw \"deep\"; }\nfunction f() {\n  call_back();\n}\nf();\n"));
  const std::string log = logged();
  const std::string header = "\nCALLSTACK\n";
  size_t reports = 0;
  for (size_t at = log.find(header); at != std::string::npos; at = log.find(header, at + 1)) reports++;
  EXPECT_EQ(reports, 1u) << log;
  EXPECT_NE(log.find("ERROR: deep (in fail())"), std::string::npos) << log;
}

int refuses(int) { throw SquirrelError("refused"); }

// The native's frame is left before its error is raised: level 1 is the script
// function that called it, at the line of the call.
TEST_F(SqbindTest, NativeErrorIsReportedAtTheCallingScriptLevel) {
  bindFunction(vm, &refuses, "refuses");
  SQInteger top = sq_gettop(vm);
  EXPECT_FALSE(runFile("function f() {\n  local q = 1;\n  refuses(1);\n}\nf();\n"));
  EXPECT_EQ(sq_gettop(vm), top);
  std::string path = (dir / "test.nut").string();
  char error[64];
  sformat(error, "Exception in native function %p", reinterpret_cast<void*>(&callFunctionThunk<int (*)(int)>));
  EXPECT_EQ(logged(), "\nCALLSTACK\n" + path + "(3): ERROR: " + error + " (in f())\n" + path +
                          "(5): function main() (CALLSTACK)\n"
                          "\nLOCALS\n"
                          "[q] 1\n"
                          "[this] TABLE\n"
                          "[vargv] ARRAY\n"
                          "[this] TABLE\n");
}

// Without a print function the handlers stay silent; the results still tell.
TEST_F(SqbindTest, NoPrintFunctionNoReports) {
  sq_setprintfunc(vm, nullptr, nullptr);
  EXPECT_FALSE(runFile("local x = ;"));
  EXPECT_FALSE(runFile("throw \"quiet\";"));
  print_call_stack(vm, "unused");
  EXPECT_EQ(logged(), "");
}

// The error's text outlives a newer last error without a value left on the stack.
TEST_F(SqbindTest, SquirrelErrorFromVmHoldsItsTextOffTheStack) {
  EXPECT_FALSE(runQuiet("throw \"kept\" + 1;"));  // a string made at run time, held by nothing else
  SQInteger top = sq_gettop(vm);
  SquirrelError e(vm);
  EXPECT_STREQ(e.msg, "kept1");
  EXPECT_EQ(sq_gettop(vm), top);
  EXPECT_FALSE(runQuiet("throw 5;"));
  sq_collectgarbage(vm);
  EXPECT_STREQ(e.msg, "kept1");
  EXPECT_STREQ(SquirrelError(vm).msg, "unknown error");
  EXPECT_EQ(sq_gettop(vm), top);
}

TEST_F(SqbindTest, DebugObjectPrintsOnlyStrings) {
  HSQOBJECT i;
  sq_pushinteger(vm, 5);
  sq_getstackobj(vm, -1, &i);
  sq_debug_object(&i);
  sq_poptop(vm);
  EXPECT_NE(logged().find("(null)\n"), std::string::npos);
}

}  // namespace
