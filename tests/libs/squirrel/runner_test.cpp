// The `sq` command-line runner: output, arguments, exit code and the error report.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct RunResult {
  int status;
  std::string out;
};

// Standard error follows standard output unless `redirect` sends it elsewhere.
RunResult run_sq(const std::string& script, const std::string& args, const std::string& redirect = "2>&1") {
  // One file per test: ctest runs the tests of this file in parallel processes.
  std::string path = testing::TempDir() + "sq_runner_" +
                     testing::UnitTest::GetInstance()->current_test_info()->name() + ".nut";
  std::ofstream(path) << script;
  std::string cmd = std::string(SQ_RUNNER) + " " + path + " " + args + " " + redirect;
  FILE* p = popen(cmd.c_str(), "r");
  RunResult r{-1, ""};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
  r.status = pclose(p);
  return r;
}

TEST(SqRunner, PrintsAndPassesArguments) {
  RunResult r = run_sq("foreach (a in vargv) print(a + \";\"); print(sqrt(16))", "one two");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "one;two;4");
}

TEST(SqRunner, UncaughtErrorReportsCallStackAndFails) {
  RunResult r = run_sq("function inner(x) {\n  local y = x * 2\n  throw \"boom\"\n}\ninner(21)\n", "");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("AN ERROR HAS OCCURED [boom]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("*FUNCTION [inner()]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("line [3]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("*FUNCTION [main()]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[y] 42"), std::string::npos) << r.out;
}

// An endless recursion ends in "stack overflow", reported like any uncaught
// error. Its call stack, 20,000 levels at the frame limit, prints its first and
// last ten levels and one line for the 19,980 between.
TEST(SqRunner, UncaughtStackOverflowFoldsTheMiddleOfItsCallStack) {
  RunResult r = run_sq("function f(n) {\n  return 1 + f(n + 1);\n}\nf(0);\n", "");
  EXPECT_NE(r.status, 0);
  const std::string path = testing::TempDir() + "sq_runner_UncaughtStackOverflowFoldsTheMiddleOfItsCallStack.nut";
  std::string f;
  for (int i = 0; i < 10; i++) f += "*FUNCTION [f()] " + path + " line [2]\n";
  const std::string report = "\nAN ERROR HAS OCCURED [stack overflow]\n\nCALLSTACK\n" + f +
                             "... 19980 levels left out ...\n" + f.substr(f.find('\n') + 1) + "*FUNCTION [main()] " +
                             path + " line [4]\n\nLOCALS\n[n] 19998\n";
  EXPECT_EQ(r.out.substr(0, report.size()), report) << r.out.substr(0, 2000);
  size_t levels = 0;
  for (size_t at = 0; (at = r.out.find("*FUNCTION [", at)) != std::string::npos; at++) levels++;
  EXPECT_EQ(levels, 20u);
}

// A stack of up to 100 levels prints every one.
TEST(SqRunner, ADeepErrorOfAHundredLevelsPrintsThemAll) {
  RunResult r = run_sq("function f(n) {\n  if (n == 99) throw \"deep\";\n  return 1 + f(n + 1);\n}\nf(1);\n", "");
  EXPECT_NE(r.status, 0);
  size_t levels = 0;
  for (size_t at = 0; (at = r.out.find("*FUNCTION [", at)) != std::string::npos; at++) levels++;
  EXPECT_EQ(levels, 100u) << r.out.substr(0, 2000);
  EXPECT_EQ(r.out.find("left out"), std::string::npos);
}

TEST(SqRunner, CompileErrorNamesLineAndFailsOnStandardError) {
  RunResult r = run_sq("local a = 1\nlocal = 2\n", "");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("line = (2)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("expected 'IDENTIFIER'"), std::string::npos) << r.out;
  RunResult quiet = run_sq("local a = 1\nlocal = 2\n", "", "2>/dev/null");
  EXPECT_NE(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
}

// The report names the line and the column just past the offending token
// (counted from 0 on the first line, from 1 on the others), then "Error [...]".
TEST(SqRunner, CompileErrorsReportPositionAndText) {
  struct Case {
    const char* script;
    const char* report;
  } cases[] = {
      {"local a = 1\nlocal = 2\n", "line = (2) column = (8) : error expected 'IDENTIFIER'\nError [expected 'IDENTIFIER']\n"},
      {"local x = 1;\nlocal y = ;\n", "line = (2) column = (12) : error expression expected\nError [expression expected]\n"},
      {"x <- ]", "line = (1) column = (6) : error expression expected\nError [expression expected]\n"},
      {"local n = 019", "line = (1) column = (12) : error invalid octal number\nError [invalid octal number]\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run_sq(c.script, "");
    EXPECT_NE(r.status, 0);
    size_t at = r.out.find(" line = (");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at + 1), c.report) << c.script;
  }
}

// suspend() on the main VM stops the script quietly: the runner's call returns
// as from a finished one.
TEST(SqRunner, SuspendOnTheMainVMEndsTheScript) {
  RunResult r = run_sq("print(\"a\\n\"); suspend(1); print(\"b\\n\");", "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a\n");
}

}  // namespace
