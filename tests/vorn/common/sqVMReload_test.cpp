#include "sqVMReload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "fileNotify.h"
#include "misc/qy_log.h"
#include "physfsScratch.h"
#include "squirrel/sqbind.h"

namespace fs = std::filesystem;
using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

std::vector<std::string> notes;
void note(const char* s) { notes.push_back(s); }

// A reloadable VM over a scratch folder that is mounted and watched; the
// scripts record their runs through `note`.
class ReloadVM : public PhysfsScratch {
 protected:
  SqReloadableVM rvm;
  int logStart = 0;

  void SetUp() override {
    PhysfsScratch::SetUp();
    reset_file_watchers();
    init_file_watch((dir.string() + "/").c_str());
    notes.clear();
    open(rvm);
    std::lock_guard lock(debug_log_mutex);
    logStart = debug_log_text.num;
  }
  void TearDown() override {
    rvm.close();
    close_file_watchers();
    PhysfsScratch::TearDown();
  }
  void open(SqReloadableVM& r) {
    ASSERT_TRUE(r.open(1024));
    sqbind::bindFunction(r.vm, &note, "note");
  }

  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  // Moves the file's time by whole seconds, which the virtual file system reports.
  void shiftTime(const std::string& name, int seconds) {
    fs::last_write_time(dir / name, fs::last_write_time(dir / name) + std::chrono::seconds(seconds));
  }
  // Rewrites the file keeping its time.
  void rewriteKeepingTime(const std::string& name, const std::string& text) {
    auto t = fs::last_write_time(dir / name);
    write(name, text);
    fs::last_write_time(dir / name, t);
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> r;
    for (const SqReloadableVM::ScriptFile& f : rvm.files) r.push_back(f.path.ptr());
    return r;
  }
  void clearLog() {
    std::lock_guard lock(debug_log_mutex);
    logStart = debug_log_text.num;
  }
  std::string logged() {
    std::lock_guard lock(debug_log_mutex);
    return std::string(debug_log_text.data + logStart, size_t(debug_log_text.num - logStart));
  }
  // The three-level tree: main includes a and b, a includes b.
  void writeTree() {
    write("main.nut", "note(\"main\"); include(\"a.nut\"); include(\"b.nut\"); note(\"main end\");");
    write("a.nut", "note(\"a\"); include(\"b.nut\");");
    write("b.nut", "note(\"b\");");
  }
};

TEST_F(ReloadVM, IncludesRunOnceInOrderAndAreRecordedBeforeRunning) {
  writeTree();
  EXPECT_TRUE(rvm.runFile("main.nut"));
  EXPECT_THAT(notes, ElementsAre("main", "a", "b", "main end"));
  EXPECT_THAT(paths(), ElementsAre("main.nut", "a.nut", "b.nut"));
  EXPECT_EQ(std::string(rvm.files[1].realPath.ptr()), (dir / "a.nut").string());
  EXPECT_EQ(rvm.files[2].modTime, script_file_time("b.nut"));

  notes.clear();
  EXPECT_TRUE(rvm.runFile("MAIN.Nut"));
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(rvm.files.num, 3);
}

TEST_F(ReloadVM, FailingFilesStayRecorded) {
  write("bad.nut", "note(\"bad\"); local x = ;");
  write("throws.nut", "note(\"throws\"); throw \"boom\";");
  write("incl.nut", "include(\"throws.nut\"); note(\"after\");");
  EXPECT_FALSE(rvm.runFile("bad.nut"));
  EXPECT_FALSE(rvm.runFile("missing.nut"));
  EXPECT_TRUE(rvm.runFile("incl.nut"));
  EXPECT_THAT(notes, ElementsAre("throws", "after"));
  EXPECT_THAT(paths(), ElementsAre("bad.nut", "missing.nut", "incl.nut", "throws.nut"));
  EXPECT_STREQ(rvm.files[1].realPath.ptr(), "");

  std::string log = logged();
  EXPECT_THAT(log, ContainsRegex("\\| bad\\.nut\\(1,[0-9]+\\): error: [^\n]+\n"));
  EXPECT_THAT(log, ContainsRegex("\\| script error:\nCALLSTACK\n[^\n]*throws\\.nut\\(1\\): ERROR: boom"));
}

// An included file that fails, to compile or while it runs, does not stop its
// includer: the first such failure is kept, with its file and line, for the
// owner to show, until the VM is closed. A failure of the file run itself is
// the owner's to see from runFile.
TEST_F(ReloadVM, TheFirstIncludedFileThatFailsIsKeptWithItsLine) {
  struct Case {
    const char* included;  // "inc.nut", included before "second.nut", which throws
    const char* kept;
    bool compiles;
  } cases[] = {
      {"note(\"inc\");\nlocal = 3;", "inc.nut(2,8): error: expected 'IDENTIFIER'", false},
      {"note(\"inc\");\nthrow \"boom\";", "inc.nut(2): boom", true},
      // where it was raised, not where the file called the function that raised it
      {"note(\"inc\");\nfunction f() {\n  throw \"deep\";\n}\nf();", "inc.nut(3): deep", true},
      // a native's error at the script line that called the native
      {"note(\"inc\");\n\ninclude(\"sub\");", "inc.nut(3): can't read script file 'sub'", true},
      {"note(\"inc\");", "second.nut(2): second", true},
  };
  fs::create_directories(dir / "sub");
  write("main.nut", "note(\"main\");\ninclude(\"inc.nut\");\ninclude(\"second.nut\");\nnote(\"after\");");
  write("second.nut", "\nthrow \"second\";");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.included);
    open(rvm);
    notes.clear();
    write("inc.nut", c.included);
    EXPECT_TRUE(rvm.runFile("main.nut"));
    const std::vector<std::string> ran{"main", "inc", "after"}, skipped{"main", "after"};
    EXPECT_EQ(notes, c.compiles ? ran : skipped);
    EXPECT_STREQ(rvm.skippedError, c.kept);
  }
  rvm.close();
  EXPECT_STREQ(rvm.skippedError, "");
  open(rvm);
  write("main.nut", "include(\"inc.nut\");\nthrow \"main\";");
  EXPECT_FALSE(rvm.runFile("main.nut"));
  EXPECT_STREQ(rvm.skippedError, "");
  EXPECT_STREQ(rvm.lastError, "main.nut(2): main");
}

// An include of a file that can't be read (a misspelt name, a folder) runs
// nothing and does not stop the includer, as one that does not compile: its
// error, at the include's line, is logged and kept, and the name is not
// recorded, so the includer, mended, reloads without it.
TEST_F(ReloadVM, AnIncludeThatCannotBeReadIsSkippedAtItsLine) {
  fs::create_directories(dir / "sub");
  write("real.nut", "note(\"real\");");
  for (const char* name : {"nothere.nut", "sub"}) {
    SCOPED_TRACE(name);
    open(rvm);
    notes.clear();
    clearLog();
    write("main.nut", std::string("note(\"before\");\ninclude(\"") + name + "\"); note(\"after\");");
    EXPECT_TRUE(rvm.runFile("main.nut"));
    EXPECT_THAT(notes, ElementsAre("before", "after"));
    EXPECT_THAT(paths(), ElementsAre("main.nut"));
    const std::string kept = std::string("main.nut(2): can't read script file '") + name + "'";
    EXPECT_EQ(std::string(rvm.skippedError.ptr()), kept);
    EXPECT_THAT(logged(), HasSubstr("| " + kept + "\n"));
    write("main.nut", "include(\"real.nut\");");
    notes.clear();
    rvm.skippedError = "";
    EXPECT_TRUE(rvm.rerunFiles(true));
    EXPECT_THAT(notes, ElementsAre("real", "real"));  // included, then reached in the pass
    EXPECT_THAT(paths(), ElementsAre("main.nut", "real.nut"));
    EXPECT_STREQ(rvm.skippedError, "");
  }
}

// A re-run goes on past an included file that fails, as its first run went on
// past it in its includer: the files after it run again and its error is kept
// as at the first run, with its place; the includer's own failure stops it.
TEST_F(ReloadVM, AReRunGoesOnPastAnIncludedFileThatFailsAsTheFirstRunDid) {
  struct Case {
    const char* a;  // null: removed
    const char* kept;
  } cases[] = {
      {"note(\"a\");\nlocal = 3;", "a.nut(2,8): error: expected 'IDENTIFIER'"},
      {"note(\"a\");\nthrow \"boom\";", "a.nut(2): boom"},
      {"note(\"a\");\ninclude(\"gone.nut\");", "a.nut(2): can't read script file 'gone.nut'"},
      {nullptr, "main.nut(2): can't read script file 'a.nut'"},
  };
  write("main.nut", "note(\"main\");\ninclude(\"a.nut\");\ninclude(\"b.nut\");");
  write("b.nut", "note(\"b\");");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    open(rvm);
    write("a.nut", "note(\"a\");");
    ASSERT_TRUE(rvm.runFile("main.nut"));
    if (c.a)
      write("a.nut", c.a);
    else
      fs::remove(dir / "a.nut");
    notes.clear();
    EXPECT_TRUE(rvm.rerunFiles(true));
    EXPECT_EQ(notes.back(), "b");
    EXPECT_EQ(std::string(rvm.skippedError.ptr()), c.kept);
    if (!c.a) continue;  // a file removed before the first run is not recorded
    open(rvm);
    EXPECT_TRUE(rvm.runFile("main.nut"));
    EXPECT_EQ(std::string(rvm.skippedError.ptr()), c.kept) << "at the first run";
  }
  // Re-run alone, its includer unchanged, a removed file names itself.
  open(rvm);
  write("a.nut", "note(\"a\");");
  ASSERT_TRUE(rvm.runFile("main.nut"));
  fs::remove(dir / "a.nut");
  EXPECT_TRUE(rvm.rerunFiles(false));
  EXPECT_STREQ(rvm.skippedError, "can't read script file 'a.nut'");

  open(rvm);
  write("a.nut", "note(\"a\");");
  ASSERT_TRUE(rvm.runFile("main.nut"));
  write("main.nut", "note(\"main\");\nthrow \"main\";");
  notes.clear();
  EXPECT_FALSE(rvm.rerunFiles(true));
  EXPECT_THAT(notes, ElementsAre("main"));
  EXPECT_STREQ(rvm.lastError, "main.nut(2): main");
}

TEST_F(ReloadVM, ModifiedNeedsTheWatcherReportAndANewTime) {
  struct Case {
    bool report, newTime, modified;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  EXPECT_FALSE(rvm.isModified());
  write("f.nut", "note(\"f\");");
  ASSERT_TRUE(rvm.runFile("f.nut"));
  int64_t recorded = rvm.files[0].modTime;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "report " << c.report << " new time " << c.newTime);
    fs::last_write_time(dir / "f.nut", fs::last_write_time(dir / "f.nut"));  // settle
    rewriteKeepingTime("f.nut", "note(\"f\");");
    rvm.files[0].modTime = recorded = script_file_time("f.nut");
    if (c.newTime) shiftTime("f.nut", 5);
    poll_file_watchers();
    if (!c.report) clear_file_changes();
    EXPECT_EQ(rvm.isModified(), c.modified);
    EXPECT_EQ(rvm.files[0].modTime, recorded);
    clear_file_changes();
  }
}

TEST_F(ReloadVM, MissingFileIsNeverReportedModified) {
  EXPECT_FALSE(rvm.runFile("late.nut"));
  write("late.nut", "note(\"late\");");
  poll_file_watchers();
  EXPECT_FALSE(rvm.isModified());
  EXPECT_TRUE(rvm.rerunFiles(false));  // its time now differs from the recorded one
  EXPECT_THAT(notes, ElementsAre("late"));
}

TEST_F(ReloadVM, RerunVisitsChangedOrAllFilesInListOrder) {
  writeTree();
  ASSERT_TRUE(rvm.runFile("main.nut"));
  notes.clear();
  EXPECT_TRUE(rvm.rerunFiles(false));
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(rvm.reload(true));
  EXPECT_THAT(notes, ElementsAre("main", "main end", "a", "b"));

  notes.clear();
  shiftTime("a.nut", 3);
  EXPECT_TRUE(rvm.rerunFiles(false));
  EXPECT_THAT(notes, ElementsAre("a"));
  EXPECT_EQ(rvm.files[1].modTime, script_file_time("a.nut"));
}

TEST_F(ReloadVM, RerunStopsAtTheFirstFailure) {
  for (const char* n : {"1.nut", "2.nut", "3.nut"}) {
    write(n, std::string("note(\"") + n + "\");");
    ASSERT_TRUE(rvm.runFile(n));
  }
  write("2.nut", "note(\"2 bad\"); throw \"no\";");
  shiftTime("2.nut", 2);
  shiftTime("3.nut", 2);
  int64_t third = rvm.files[2].modTime;
  notes.clear();
  EXPECT_FALSE(rvm.rerunFiles(false));
  EXPECT_THAT(notes, ElementsAre("2 bad"));
  EXPECT_EQ(rvm.files[1].modTime, script_file_time("2.nut"));
  EXPECT_EQ(rvm.files[2].modTime, third);
  notes.clear();
  EXPECT_FALSE(rvm.rerunFiles(true));
  EXPECT_THAT(notes, ElementsAre("1.nut", "2 bad"));
}

// A host shows a failed rerun through the error it builds from the VM, or the
// included file's it went on past: the file and line where it lies, as the
// compiler gives them, never an earlier run's error; a user who keeps saving a
// broken script must not grow the VM's stack each time.
TEST_F(ReloadVM, RepeatedFailedRerunsShowTheirErrorWithItsPlaceAndKeepTheStack) {
  struct Case {
    const char* file;    // main.nut includes inc.nut
    const char* broken;  // null: the file is removed
    const char* shown;
  } cases[] = {
      {"main.nut", "note(\"x\"", "main.nut(1,8): error: expected ','"},
      {"main.nut", "include(\"inc.nut\");\nthrow \"no luck\";", "main.nut(2): no luck"},
      {"inc.nut", "\nlocal = 3;", "inc.nut(2,8): error: expected 'IDENTIFIER'"},
      {"inc.nut", "function f() {\n  throw \"deep\";\n}\nf();", "inc.nut(2): deep"},
      {"main.nut", nullptr, "can't read script file 'main.nut'"},
  };
  write("other.nut", "local = 1;");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    open(rvm);
    write("main.nut", "include(\"inc.nut\");");
    write("inc.nut", "note(\"inc\");");
    ASSERT_TRUE(rvm.runFile("main.nut"));
    EXPECT_FALSE(rvm.runFile("other.nut"));
    if (c.broken)
      write(c.file, c.broken);
    else
      fs::remove(dir / c.file);
    const SQInteger top = sq_gettop(rvm.vm);
    for (int i = 0; i < 4; i++) {
      std::string shown;
      try {
        if (!rvm.rerunFiles(true)) throw sqbind::SquirrelError(rvm.vm);
      } catch (const sqbind::SquirrelError& e) {
        shown = e.msg;
      }
      // as the hosts show them: an included file's error came first
      if (!rvm.skippedError.empty()) shown = rvm.skippedError.ptr();
      rvm.skippedError = "";
      EXPECT_EQ(shown, c.shown);
      EXPECT_EQ(sq_gettop(rvm.vm), top) << "after failure " << i + 1;
    }
  }
}

TEST_F(ReloadVM, FileFirstIncludedDuringThePassRunsAtOnce) {
  struct Case {
    bool all;
    std::vector<std::string> runs;
  } cases[] = {{false, {"main2", "new"}}, {true, {"main2", "new", "new"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.all);
    ASSERT_TRUE(rvm.open(1024));
    sqbind::bindFunction(rvm.vm, &note, "note");
    write("main.nut", "note(\"main\");");
    ASSERT_TRUE(rvm.runFile("main.nut"));
    write("main.nut", "note(\"main2\"); include(\"new.nut\");");
    write("new.nut", "note(\"new\");");
    shiftTime("main.nut", 2);
    notes.clear();
    EXPECT_TRUE(rvm.rerunFiles(c.all));
    EXPECT_EQ(notes, c.runs);
    EXPECT_THAT(paths(), ElementsAre("main.nut", "new.nut"));
  }
}

TEST_F(ReloadVM, InstancesIncludeIntoTheirOwnLists) {
  SqReloadableVM other;
  open(other);
  write("one.nut", "include(\"shared.nut\");");
  write("two.nut", "include(\"shared.nut\"); include(\"extra.nut\");");
  write("shared.nut", "note(\"shared\");");
  write("extra.nut", "");
  EXPECT_TRUE(rvm.runFile("one.nut"));
  EXPECT_TRUE(other.runFile("two.nut"));
  EXPECT_THAT(notes, ElementsAre("shared", "shared"));
  EXPECT_THAT(paths(), ElementsAre("one.nut", "shared.nut"));
  EXPECT_EQ(other.files.num, 3);
}

TEST_F(ReloadVM, CloseForgetsFilesAndOpenStartsEmpty) {
  writeTree();
  ASSERT_TRUE(rvm.runFile("main.nut"));
  rvm.close();
  EXPECT_EQ(rvm.getVM(), nullptr);
  EXPECT_EQ(rvm.files.num, 0);
  rvm.close();
  open(rvm);
  EXPECT_EQ(rvm.files.num, 0);
  notes.clear();
  EXPECT_TRUE(rvm.runFile("main.nut"));
  EXPECT_THAT(notes, ElementsAre("main", "a", "b", "main end"));
}

TEST_F(ReloadVM, IncludeWithoutItsOwnerIsAScriptError) {
  SQVM* plain = sqbind::create_vm(1024);
  SqReloadableVM borrowed(plain);
  EXPECT_TRUE(borrowed.bindNatives());
  write("inc.nut", "include(\"x.nut\");");
  EXPECT_FALSE(sqbind::do_file(plain, "inc.nut"));
  sq_getlasterror(plain);
  const char* err = nullptr;
  sq_getstring(plain, -1, &err);
  EXPECT_THAT(err, testing::MatchesRegex("Exception in native function (0x)?[0-9a-f]+"));
  EXPECT_THAT(logged(), HasSubstr("getReg 'SqReloadableVM' failed"));
  borrowed.vm = nullptr;  // not ours to close
  sqbind::close_vm(plain);
}

TEST_F(ReloadVM, DebugLinesAndTrace) {
  write("dbg.nut",
        "debug(\"s\", 1, null);\n"
        "debug();\n"
        "function here() {\n"
        "  debug_tp(1, 2);\n"
        "}\n"
        "here();\n");
  ASSERT_TRUE(rvm.runFile("dbg.nut"));
  std::string log = logged();
  EXPECT_THAT(log, ContainsRegex("(^|\n) *[0-9]+\\.[0-9][0-9]\\| s 1 null\n"));
  EXPECT_THAT(log, ContainsRegex("\n *[0-9]+\\.[0-9][0-9]\\|\n"));
  EXPECT_THAT(log, HasSubstr("| " + (dir / "dbg.nut").string() + "(4): TRACE in here()\n"));
}

TEST_F(ReloadVM, FileSystemNativesAndLibraries) {
  fs::create_directories(dir / "sub");
  write("sub/x.nut", "");
  write("libs.nut",
        "note(is_directory(\"sub\") + \" \" + is_directory(\"sub/x.nut\") + \" \" + is_directory(\"none\"));"
        "note(enumerate_files(\"sub\").len() + \" \" + enumerate_files(\"sub\")[0] + \" \" + enumerate_files(\"none\").len());"
        "note(typeof sqrt + \" \" + typeof format + \" \" + (\"blob\" in getroottable()) + \" \" +"
        "     (\"system\" in getroottable()) + \" \" + (\"dofile\" in getroottable()));");
  ASSERT_TRUE(rvm.runFile("libs.nut"));
  EXPECT_THAT(notes, ElementsAre("true false false", "1 x.nut 0", "function function false false false"));
}

}  // namespace
