// The gameplay-mode scan over "gameModes" in the scratch VM.
#include <gtest/gtest.h>

#include <algorithm>

#include "worldFixture.h"

namespace {

class ModeScanTest : public WorldScriptTest {
 protected:
  std::vector<std::string> ids(const sqbind::SqObject& modes) {
    std::vector<std::string> r;
    for (int i = 0; i < modes.size(); i++)
      r.push_back(modes.getSlot<sqbind::SqObject>(i).getSlot<const char*>("id"));
    return r;
  }
};

TEST_F(ModeScanTest, ListsModesSortedWithTheirFolderNames) {
  writeFile("gameModes/.hidden/info.nut", "hidden_ran <- true\ngame_mode_info <- {}");
  writeFile("gameModes/zeta/info.nut", "game_mode_info <- { id = \"other\", title = \"Z\" }");
  writeFile("gameModes/alpha/info.nut", "game_mode_info <- { title = \"A\" }");
  writeFile("gameModes/late/info.nut", "game_mode_info <- { sortOrder = 5 }");
  writeFile("gameModes/first/info.nut", "game_mode_info <- { sortOrder = -1 }");
  writeFile("gameModes/broken/info.nut", "game_mode_info <- {");
  writeFile("gameModes/silent/info.nut", "x <- 1");
  writeFile("gameModes/notable/info.nut", "game_mode_info <- 3");
  writeFile("gameModes/empty/readme.txt", "no info");
  writeFile("gameModes/file.nut", "game_mode_info <- {}");
  sqbind::SqObject modes = scan_gameplay_modes();
  std::vector<std::string> got = ids(modes);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got.front(), "first");
  EXPECT_EQ(got.back(), "late");
  std::sort(got.begin() + 1, got.end() - 1);
  EXPECT_EQ(got, (std::vector<std::string>{"first", "alpha", "zeta", "late"}));
  EXPECT_EQ(sqbind::getGlobal<sqbind::SqObject>(scratch_vm, "modes").size(), 4);
  sq_pushroottable(scratch_vm);
  sqbind::SqObject root(scratch_vm, -1);
  sq_poptop(scratch_vm);
  EXPECT_FALSE(root.has("hidden_ran"));
  EXPECT_NE(logged().find("Error in game mode script:\n"), std::string::npos);
  EXPECT_NE(logged().find("found gameplay mode alpha"), std::string::npos);
  EXPECT_EQ(logged().find("found gameplay mode broken"), std::string::npos);
  EXPECT_EQ(errorBar(), "");
}

// A mode is a folder with its description file, whether or not its script
// runs; the message for a name that is none lists exactly those.
TEST_F(ModeScanTest, AModeIsAFolderWithItsInfoScriptAndTheMessageForNoneNamesThem) {
  writeFile("gameModes/.hidden/info.nut", "game_mode_info <- {}");
  writeFile("gameModes/alpha/info.nut", "game_mode_info <- { title = \"A\" }");
  writeFile("gameModes/broken/info.nut", "game_mode_info <- {");
  writeFile("gameModes/empty/readme.txt", "no info");
  writeFile("gameModes/file.nut", "game_mode_info <- {}");
  struct Name {
    const char* name;
    bool mode;
  } const names[] = {{"alpha", true}, {"broken", true}, {".hidden", false}, {"empty", false},
                     {"file.nut", false}, {"alph", false}, {"../gameModes/alpha", false}};
  for (const Name& n : names) EXPECT_EQ(is_gameplay_mode(n.name), n.mode) << n.name;
  char text[1024];
  EXPECT_STREQ(no_gameplay_mode_message(text, "alph"),
               "No gameplay mode \"alph\" in gameModes; the modes are: alpha broken");
}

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
