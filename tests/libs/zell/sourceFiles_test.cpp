/*
 * Checks how scripts become modules, by single file or by folder, and how their text is loaded
 * afterwards. Adding registers a path and gives its index; loadModule() later reads the text from
 * the files the test wrote. Index 0 is the native module, so scripts count from 1. Failures show
 * up in the collected diagnostics, the module's failed flag and the error count.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/zellFiles.h"

namespace {

std::string module_paths(ZellSymbols& s) {
  std::string out;
  for (int i = 1; i < s.modules.count(); i++)
    out += (out.empty() ? "" : " ") + std::string(s.module(i).path.chars, size_t(s.module(i).path.length));
  return out;
}

// The symbols are built from files and diags, so they are declared last and destroyed first.
struct SourceFilesTest : ::testing::Test {
  ZellFiles files;
  ZellDiagnostics diags;
  std::unique_ptr<ZellSymbols> s = make_symbols(files, &diags);
};

TEST_F(SourceFilesTest, SamePathIsOneModuleAndCaseMatters) {
  EXPECT_EQ(s->addSourceFile("x.zell"), 1);
  EXPECT_EQ(s->addSourceFile("x.zell"), 1);
  EXPECT_EQ(s->addSourceFile("X.zell"), 2);
  EXPECT_EQ(s->addSourceFile(static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(s->addSourceFile("EXTERN"), 3) << "no script module is the native one";
  // These are modules 0 to 3: neither the null name nor the repeated x.zell added one.
  EXPECT_EQ(s->modules.count(), 4);
  ZellModule& m = s->module(2);
  EXPECT_EQ(m.index, 2);
  // The file was never written, yet adding it succeeds, since nothing is read before loading.
  EXPECT_EQ(m.text, nullptr);
  EXPECT_EQ(m.body->file, 2);
  EXPECT_EQ(m.body->line, 1);
  EXPECT_EQ(m.body->column, 1);
}

TEST_F(SourceFilesTest, FolderOrderFilesBeforeSubfoldersByBytes) {
  for (const char* f : {"gen/b.zell", "gen/A.ZELL", "gen/notes.txt", "gen/.hidden.zell", "gen/sub/c.zell",
                        "gen/.git/d.zell", "gen/Z/e.Zell", "gen/a.zell.bak"})
    files.write(f, "");
  s->addSourceFile("gen/b.zell");
  s->addSourceDir("gen");
  s->addSourceDir(nullptr);
  // gen/b.zell keeps the place it got first and is not added twice. The extension matches in any
  // letter case, names with a leading dot are left out, and Z (0x5A) sorts before sub (s is 0x73).
  EXPECT_EQ(module_paths(*s), "gen/b.zell gen/A.ZELL gen/Z/e.Zell gen/sub/c.zell");
  EXPECT_TRUE(diags.lines.empty());
}

// An empty folder name names no folder: it must not pull in every script from
// the root of the file system down.
TEST_F(SourceFilesTest, EmptyFolderNameAddsNothing) {
  files.write("main.zell", "");
  files.write("lib/x.zell", "");
  s->addSourceDir("");
  EXPECT_EQ(module_paths(*s), "");
  EXPECT_TRUE(diags.lines.empty());
}

TEST_F(SourceFilesTest, LoadReadsOnceAndReportsFileErrors) {
  files.write("ok.zell", "x = 1");
  files.write("empty.zell", "");
  int ok = s->addSourceFile("ok.zell");
  int empty = s->addSourceFile("empty.zell");
  int missing = s->addSourceFile("missing.zell");
  // Nine bytes: seven for ok.zell, the zero and x. Cut at the zero, the name would open a file
  // that exists; loading must fail instead, though the message shows just the part before the
  // zero.
  int nul = s->addSourceFile(NameSlice{"ok.zell\0x", 9});
  EXPECT_TRUE(s->loadModule(ok));
  const char* text = s->module(ok).text;
  EXPECT_EQ(std::string(text, size_t(s->module(ok).textLength)), "x = 1");
  EXPECT_TRUE(s->loadModule(ok));
  // The same pointer shows that the second call kept the first text.
  EXPECT_EQ(s->module(ok).text, text);
  EXPECT_TRUE(s->loadModule(empty));
  EXPECT_EQ(s->module(empty).textLength, 0);
  EXPECT_FALSE(s->loadModule(missing));
  // A repeated failure adds no message, and neither do the bad indexes below, so two errors remain
  // in all.
  EXPECT_FALSE(s->loadModule(missing));
  EXPECT_TRUE(s->module(missing).failed);
  EXPECT_FALSE(s->loadModule(nul));
  EXPECT_FALSE(s->loadModule(-1));
  EXPECT_FALSE(s->loadModule(s->modules.count()));
  EXPECT_TRUE(s->loadModule(0));
  EXPECT_EQ(diags.joined(), "2|ERROR: can't open file missing.zell\n2|ERROR: can't open file ok.zell");
  EXPECT_EQ(s->errorCount, 2);
}

// A text larger than a module may be is refused before anything is read; the
// file is sparse, so the test writes nothing.
TEST_F(SourceFilesTest, OversizedTextIsNotLoaded) {
  files.write("huge.zell", "");
  // 64 << 20 is 67,108,864 bytes, so the file is one byte longer than 64 MiB.
  std::filesystem::resize_file(files.dir / "huge.zell", (64u << 20) + 1);
  int huge = s->addSourceFile("huge.zell");
  EXPECT_FALSE(s->loadModule(huge));
  EXPECT_TRUE(s->module(huge).failed);
  EXPECT_EQ(s->module(huge).text, nullptr);
  EXPECT_EQ(diags.joined(), "2|ERROR: not enough memory to load huge.zell");
}

}  // namespace
