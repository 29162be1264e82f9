/*
 * Checks the text, level and side effects of reported diagnostics. The fixture registers three
 * modules on a symbols object whose reports go to a collector, which keeps each as "level|text"
 * without the temporary directory prefix. Errors also raise the shared error count and mark their
 * module as failed.
 */
#include "zell/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "support/zellFiles.h"

namespace {

struct DiagnosticsTest : ::testing::Test {
  ZellFiles files;
  ZellDiagnostics diags;
  // Declared last because it is built from the two members above and must be destroyed before
  // them.
  std::unique_ptr<ZellSymbols> s = make_symbols(files, &diags);
  void SetUp() override {
    files.write("a.zell", "");
    files.write("sub/b.zell", "");
    s->addSourceFile("a.zell");
    // Registered but not written to disk. The first module added gets index 1, so this is module
    // 2.
    s->addSourceFile("missing.zell");
    s->addSourceFile("sub/b.zell");
  }
};

TEST_F(DiagnosticsTest, Format) {
  struct Case {
    int level, module, line, column;
    const char* expected;
  } cases[] = {
      {2, 3, 7, 12, "2|sub/b.zell(7,12): ERROR: msg 5"},
      {1, 1, 2, 3, "1|a.zell(2,3): WARNING: msg 5"},
      {0, 1, 2, 3, "0|a.zell(2,3): msg 5"},
      {2, -1, 9, 9, "2|ERROR: msg 5"},
      {3, -1, 0, 0, "3|ERROR: msg 5"},
      // A module that is in no mount has no native path.
      {2, 2, 4, 1, "2|(4,1): ERROR: msg 5"},
  };
  for (const Case& c : cases) {
    diags.lines.clear();
    report_at(*s, c.level, c.module, c.line, c.column, "msg %d", 5);
    ASSERT_EQ(diags.lines.size(), 1u);
    EXPECT_EQ(diags.lines[0], c.expected);
  }
  // The count covers the four rows of level 2 or 3, including the two that have no module.
  EXPECT_EQ(s->errorCount, 4);
  EXPECT_FALSE(s->module(1).failed) << "a warning or a plain message fails nothing";
  EXPECT_TRUE(s->module(2).failed);
  EXPECT_TRUE(s->module(3).failed);
}

TEST_F(DiagnosticsTest, ReportsTakeTheNodePosition) {
  AstNone at{};
  at.file = 3;
  at.line = 5;
  at.column = 6;
  report_error(*s, &at, "e %s", "x");
  report_warning(*s, &at, "w");
  report_error(*s, nullptr, "none");
  at.file = -1;
  report_warning(*s, &at, "unplaced");
  EXPECT_EQ(diags.joined(),
            "2|sub/b.zell(5,6): ERROR: e x\n1|sub/b.zell(5,6): WARNING: w\n2|ERROR: none\n1|WARNING: unplaced");
  EXPECT_EQ(s->errorCount, 2);
}

TEST_F(DiagnosticsTest, TextIsCutTo5000BytesWithItsTerminator) {
  std::string longText(6000, 'm');
  report_at(*s, 2, 1, 1, 1, "%s", longText.c_str());
  ASSERT_EQ(diags.lines.size(), 1u);
  std::string text = diags.lines[0].substr(2);
  // The limit applies to the text with its path prefix, which the collector removed, so it is put
  // back before measuring.
  std::string full = files.prefix() + text;
  EXPECT_EQ(full.size(), size_t(DIAG_TEXT_MAX - 1));
  EXPECT_EQ(text.substr(0, 21), "a.zell(1,1): ERROR: m");
}

TEST_F(DiagnosticsTest, LongModulePathIsCutBeforeConversion) {
  // The overlong path yields no native path, so only the position is printed, as for an unmounted
  // module.
  int m = s->addSourceFile(std::string(400, 'p').c_str());
  report_at(*s, 2, m, 1, 2, "x");
  EXPECT_EQ(diags.joined(), "2|(1,2): ERROR: x");
}

}  // namespace
