// The gameplay-mode scan over "gameModes" in the scratch VM.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "worldFixture.h"

namespace {

class ModeScanTest : public WorldScriptTest {
 protected:
  // Keeps the order of the scanned array, which the tests below compare.
  std::vector<std::string> ids(const sqbind::SqObject& modes) {
    std::vector<std::string> r;
    for (int i = 0; i < modes.size(); i++)
      r.push_back(modes.getSlot<sqbind::SqObject>(i).getSlot<const char*>("id"));
    return r;
  }
};

// A folder left out of the list says why in one line of the log, with its
// time; a folder whose name starts with '.' is never run nor named.
TEST_F(ModeScanTest, ListsModesSortedWithTheirFolderNamesAndLogsWhyEachOtherIsLeftOut) {
  // If this script ran, hidden_ran would stay in the root table, where the check below looks for
  // it.
  writeFile("gameModes/.hidden/info.nut", "hidden_ran <- true\ngame_mode_info <- {}");
  // The id the script gives itself must give way to the folder's name: the list is expected to
  // hold "zeta", not "other".
  writeFile("gameModes/zeta/info.nut", "game_mode_info <- { id = \"other\", title = \"Z\" }");
  writeFile("gameModes/alpha/info.nut", "game_mode_info <- { title = \"A\" }");
  writeFile("gameModes/late/info.nut", "game_mode_info <- { sortOrder = 5 }");
  writeFile("gameModes/first/info.nut", "game_mode_info <- { sortOrder = -1 }");
  writeFile("gameModes/broken/info.nut", "game_mode_info <- {");
  writeFile("gameModes/raises/info.nut", "x <- 1\ngame_mode_info <- { title = missing }");
  // Leaves no table of its own, so a table left by a folder scanned before it must not be taken
  // for this one's.
  writeFile("gameModes/silent/info.nut", "x <- 1");
  writeFile("gameModes/notable/info.nut", "game_mode_info <- 3");
  writeFile("gameModes/empty/readme.txt", "no info");
  // A plain file beside the folders must not become a fifth mode.
  writeFile("gameModes/file.nut", "game_mode_info <- {}");
  sqbind::SqObject modes = scan_gameplay_modes();
  std::vector<std::string> got = ids(modes);
  // An ASSERT, because front(), back() and the sort of the inner range below need the elements to
  // be there.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got.front(), "first");
  EXPECT_EQ(got.back(), "late");
  // Only the ends are fixed by sortOrder, -1 first and 5 last. The two modes without one may come
  // in either order, so they are sorted before the comparison.
  std::sort(got.begin() + 1, got.end() - 1);
  EXPECT_EQ(got, (std::vector<std::string>{"first", "alpha", "zeta", "late"}));
  // The scan also leaves its list in the scratch VM as the global "modes".
  EXPECT_EQ(sqbind::getGlobal<sqbind::SqObject>(scratch_vm, "modes").size(), 4);
  // The root table is pushed only to build the object from it, then popped, so the VM's stack ends
  // at the height it had.
  sq_pushroottable(scratch_vm);
  sqbind::SqObject root(scratch_vm, -1);
  sq_poptop(scratch_vm);
  EXPECT_FALSE(root.has("hidden_ran"));
  const std::string log = logged();
  EXPECT_NE(log.find("found gameplay mode alpha"), std::string::npos);
  EXPECT_EQ(log.find("found gameplay mode broken"), std::string::npos);
  const char* const leftOut[] = {
      "gameplay mode broken left out: gameModes/broken/info.nut(1,19): error: expected 'IDENTIFIER'\n",
      "gameplay mode raises left out: gameModes/raises/info.nut(2): the index 'missing' does not exist\n",
      "gameplay mode silent left out: gameModes/silent/info.nut leaves no table in game_mode_info\n",
      "gameplay mode notable left out: gameModes/notable/info.nut leaves no table in game_mode_info\n",
      "gameplay mode empty left out: can't read script file 'gameModes/empty/info.nut'\n",
  };
  for (const char* line : leftOut) {
    size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    // The line begins after the last newline before the message, or at 0 when there is none. What
    // stands between must be just a time such as "12.34| ", so the reason starts its own line.
    size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    EXPECT_TRUE(std::regex_match(log.substr(start, at - start), std::regex(" *[0-9]+\\.[0-9][0-9]\\| "))) << log;
  }
  EXPECT_EQ(log.find("hidden"), std::string::npos) << log;
  // A reason that brings its own newline must not be given a second one, which would leave an
  // empty line.
  EXPECT_EQ(log.find("\n\n"), std::string::npos) << log;
  // A mode that is left out is a matter for the log alone, not for the error bar.
  EXPECT_EQ(errorBar(), "");
}

// The command line starts a mode whose script leaves its table, and names
// those that can be started (the list's order, the main menu's left out)
// when asked for another.
TEST_F(ModeScanTest, AModeThatCannotBeStartedSaysWhyAndNamesThoseThatCan) {
  writeFile("gameModes/.hidden/info.nut", "game_mode_info <- {}");
  writeFile("gameModes/alpha/info.nut", "game_mode_info <- { title = \"A\", sortOrder = 2 }");
  writeFile("gameModes/beta/info.nut", "game_mode_info <- { title = \"B\" }");
  writeFile("gameModes/mainMenu/info.nut", "game_mode_info <- { noSavedGame = true }");
  writeFile("gameModes/broken/info.nut", "game_mode_info <- {");
  writeFile("gameModes/silent/info.nut", "x <- 1");
  writeFile("gameModes/empty/readme.txt", "no info");
  writeFile("gameModes/file.nut", "game_mode_info <- {}");
  // beta has no sortOrder and comes before alpha with its 2, so this order is not the alphabetical
  // one.
  const std::string modes = "; the modes are: beta alpha";
  struct Name {
    const char* name;
    std::string refusal;  // empty: it starts
  } const names[] = {
      {"alpha", ""},
      {"beta", ""},
      {"mainMenu", "The gameplay mode \"mainMenu\" is the main menu's world, not one to start" + modes},
      {"broken",
       "The gameplay mode \"broken\" can't be started: gameModes/broken/info.nut(1,19): error: expected "
       "'IDENTIFIER'" + modes},
      {"silent",
       "The gameplay mode \"silent\" can't be started: gameModes/silent/info.nut leaves no table in game_mode_info" +
           modes},
      {".hidden", "No gameplay mode \".hidden\" in gameModes" + modes},
      {"empty", "No gameplay mode \"empty\" in gameModes" + modes},
      {"file.nut", "No gameplay mode \"file.nut\" in gameModes" + modes},
      {"alph", "No gameplay mode \"alph\" in gameModes" + modes},
      {"../gameModes/alpha", "No gameplay mode \"../gameModes/alpha\" in gameModes" + modes},
  };
  // Names must match a listed folder whole: "alph" is only the start of one, and
  // "../gameModes/alpha" would lead to a real folder if it were used as a path. A folder without
  // info.nut counts as no mode, while one whose script fails is named with its error.
  for (const Name& n : names) {
    char text[1024];
    const char* refusal = gameplay_mode_refusal(text, n.name);
    // Null means that the mode can be started, and is turned into the empty text the table uses
    // for it.
    EXPECT_EQ(refusal ? refusal : "", n.refusal) << n.name;
  }
}

// Nothing is written under gameModes here, and the result must still be an array whose size can be
// asked.
TEST_F(ModeScanTest, AMissingFolderGivesAnEmptyList) {
  EXPECT_EQ(scan_gameplay_modes().size(), 0);
}

TEST_F(ModeScanTest, AppendReleasesTheValue) {
  sqbind::SqObject arr = sqbind::create_array(scratch_vm, 0);
  sqbind::SqObject v = sqbind::create_table(scratch_vm, 0);
  append_to_script_array(scratch_vm, arr, v);
  EXPECT_EQ(arr.size(), 1);
  EXPECT_TRUE(v.isTable());  // the caller's own reference is untouched
}

}  // namespace
