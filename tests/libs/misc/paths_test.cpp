/*
 * Checks how paths are built from the program folder, the user data folder and PhysFS mounts, and
 * what happens at the length limit. app_path and the environment are global to the process, so
 * small scope objects change them for one block and restore them on exit. The RealPath fixture
 * gives each of its tests a fresh scratch folder and its own PhysFS session. Length cases sit
 * right at the limit: the longest path that fits, then one that does not.
 */
#include "misc/qy_paths.h"

#include <gtest/gtest.h>
#include <physfs.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Sets app_path for one test and puts the old one back.
struct AppPathScope {
  // Saving and restoring both copy 260 bytes, so app_path must be at least that large.
  char saved[260];
  explicit AppPathScope(const char* path) {
    memcpy(saved, app_path, sizeof saved);
    snprintf(app_path, sizeof app_path, "%s", path);
  }
  ~AppPathScope() { memcpy(app_path, saved, sizeof saved); }
};

// Sets a variable, or removes it when value is null, until the end of the scope. The flag had
// keeps an unset variable apart from an empty one, so the destructor can restore either. The name
// is kept as a pointer and must outlive the object; the tests pass literals.
struct EnvScope {
  const char* name;
  std::string saved;
  bool had;
  EnvScope(const char* n, const char* value) : name(n), had(getenv(n) != nullptr) {
    // Copied because setenv may invalidate the pointer getenv returned.
    if (had) saved = getenv(n);
    if (value)
      setenv(n, value, 1);
    else
      unsetenv(n);
  }
  ~EnvScope() {
    if (had)
      setenv(name, saved.c_str(), 1);
    else
      unsetenv(name);
  }
};

// Absolute input ignores the program folder, backslashes turn into slashes, and a trailing slash
// stays. In "../../../../x" two steps climb out of /games/q to the root and the other two have no
// effect. Null acts like an empty string.
TEST(Paths, MakeFullPath) {
  AppPathScope scope("/games/q/");
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"shots/a.png", "/games/q/shots/a.png"},
      {"/x/y", "/x/y"},
      {"\\x\\y", "/x/y"},
      {"shots\\b.png", "/games/q/shots/b.png"},
      {"a/../b/./c", "/games/q/b/c"},
      {"a//b/", "/games/q/a/b/"},
      {"../../../../x", "/x"},
      {"/..", "/"},
      {"", "/games/q/"},
  };
  for (const Row& r : rows) EXPECT_STREQ(make_full_path(r.in), r.out) << r.in;
  EXPECT_STREQ(make_full_path(nullptr), "/games/q/");
}

TEST(Paths, MakeFullPathNeverOverflows) {
  AppPathScope scope("/games/q/");
  // 1 + 258 characters and the terminator fill 260 bytes. One character more gives an empty
  // string, not a shortened path that could name another file.
  std::string fits = "/" + std::string(258, 'a');
  EXPECT_EQ(std::string(make_full_path(fits.c_str())), fits);
  std::string tooLong = "/" + std::string(259, 'a');
  EXPECT_STREQ(make_full_path(tooLong.c_str()), "");
  std::string huge(5000, 'b');
  EXPECT_STREQ(make_full_path(huge.c_str()), "");
  // Long before normalising, short after: fine.
  std::string dots = "/x";
  // Grows to 2 + 100 * 4 = 402 characters, which fit only once the dot parts are folded away.
  for (int i = 0; i < 100; i++) dots += "/./.";
  EXPECT_STREQ(make_full_path(dots.c_str()), "/x/");
}

TEST(Paths, RelativeWithoutProgramFolderUsesWorkingFolder) {
  AppPathScope scope("");
  std::string expected = fs::current_path().string() + "/rel.txt";
  EXPECT_EQ(std::string(make_full_path("rel.txt")), expected);
}

TEST(Paths, ExeFolder) {
  char name[260], folder[260];
  ASSERT_TRUE(get_exe_filename(name, sizeof name));
  ASSERT_TRUE(get_exe_path(folder, sizeof folder));
  EXPECT_EQ(fs::path(name).filename(), "foundation_tests");
  EXPECT_EQ(std::string(name), std::string(folder) + "foundation_tests");
  EXPECT_FALSE(get_exe_filename(name, 5));
  // The folder alone would fit in this size, but the call still fails: there must be room for the
  // whole file name with its terminator, and this is one byte short.
  EXPECT_FALSE(get_exe_path(folder, unsigned(strlen(name))));
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {{"/games/q/run", "/games/q/"}, {"run", ""}, {"/run", "/"}, {"a/b/", "a/b/"}};
  for (const Row& r : rows) {
    // cut_to_folder shortens its argument in place, so the literal is first copied to a writable
    // buffer.
    char buf[64];
    snprintf(buf, sizeof buf, "%s", r.in);
    cut_to_folder(buf);
    EXPECT_STREQ(buf, r.out) << r.in;
  }
}

// An absolute XDG_DATA_HOME wins and gets a slash if it lacks one. A relative one is ignored in
// favour of .local/share under HOME, and with neither variable the program folder is used. The
// inner blocks restore the environment between cases.
TEST(Paths, UserFolder) {
  {
    EnvScope xdg("XDG_DATA_HOME", "/data/home");
    EXPECT_STREQ(get_appdata_path(), "/data/home/");
    EXPECT_STREQ(get_appdata_path("x.cfg"), "/data/home/x.cfg");
    EXPECT_STREQ(get_appdata_folder_path(""), "/data/home/QuelmarWorlds/");
    EXPECT_STREQ(get_appdata_folder_path("settings.cfg"), "/data/home/QuelmarWorlds/settings.cfg");
  }
  {
    EnvScope xdg("XDG_DATA_HOME", "/data/slash/");
    EXPECT_STREQ(get_appdata_path(), "/data/slash/");
  }
  {
    EnvScope xdg("XDG_DATA_HOME", "relative/ignored");
    EnvScope home("HOME", "/home/p");
    EXPECT_STREQ(get_appdata_path(), "/home/p/.local/share/");
  }
  {
    EnvScope xdg("XDG_DATA_HOME", nullptr);
    EnvScope home("HOME", nullptr);
    AppPathScope app("/games/q/");
    EXPECT_STREQ(get_appdata_path(), "/games/q/");
  }
}

TEST(Paths, OverlongUserFolderIsFatal) {
  // This style starts the test binary anew for the child process, and the setenv below then
  // changes only the child's environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string folder = "/" + std::string(258, 'd');  // 259 characters: no room for the separator
  EXPECT_EXIT(
      {
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        get_appdata_path();
      },
      ::testing::ExitedWithCode(100), "failed ASSERT\\(l<BS\\)");
}

// A name fits the user folder while the whole path leaves room for its end in
// a PathString, and a path that fits is then made without failing.
TEST(Paths, AUserFolderPathFitsUpToThePathLimit) {
  const std::string name = "log00.txt", folderWord = std::string(app_folder_word) + "/";
  // What is left after the terminator, the folder word with its slash, and the file name. A buffer
  // of 260, a folder part of 14 and a name of 9 would leave 260 - 1 - 14 - 9 = 236.
  const size_t longest = size_t(PathString::bufSize()) - 1 - folderWord.size() - name.size();
  struct Case {
    size_t length;  // of the user data folder, its final '/' included
    bool fits;
  } cases[] = {{longest - 1, true}, {longest, true}, {longest + 1, false}, {longest + 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The two slashes count towards the length, hence c.length - 2 letters between them.
    std::string folder = "/" + std::string(c.length - 2, 'd') + "/";
    EnvScope xdg("XDG_DATA_HOME", folder.c_str());
    EXPECT_EQ(appdata_folder_path_fits(name.c_str()), c.fits);
    if (c.fits) {
      EXPECT_EQ(strlen(get_appdata_folder_path(name.c_str())), c.length + folderWord.size() + name.size());
    }
  }
}

TEST(Paths, FileTime) {
  fs::path file = fs::path(::testing::TempDir()) / "qy_file_time.txt";
  std::ofstream(file) << "t";
  // Access and modification time are set alike, so the result does not depend on which one is
  // read.
  utimbuf times = {1234567890, 1234567890};
  ASSERT_EQ(utime(file.c_str(), &times), 0);
  EXPECT_EQ(get_file_time(file.c_str()), 1234567890);
  fs::remove(file);
  EXPECT_EQ(get_file_time(file.c_str()), 0);
  EXPECT_EQ(get_file_time(nullptr), 0);
}

// A scratch folder mounted the way start-up mounts its folders, with a trailing separator.
class RealPath : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    // The process id keeps test runs that go on at the same time out of each other's folder.
    dir = fs::path(::testing::TempDir()) / ("qy_real_path_" + std::to_string(getpid()));
    fs::create_directories(dir / "gen");
    std::ofstream(dir / "gen" / "main.nut") << "x";
    ASSERT_TRUE(PHYSFS_init(nullptr));
  }
  void TearDown() override {
    // PhysFS shuts down first, so no mount still refers to the folder when it is deleted.
    PHYSFS_deinit();
    fs::remove_all(dir);
  }
};

TEST_F(RealPath, MountFolderFollowedByPath) {
  std::string mount = dir.string() + "/";
  ASSERT_TRUE(PHYSFS_mount(mount.c_str(), nullptr, 1));
  EXPECT_EQ(std::string(get_real_path("gen/main.nut")), mount + "gen/main.nut");
  EXPECT_STREQ(get_real_path("gen/missing.nut"), "");
}

TEST_F(RealPath, MountWithoutSeparatorStillJoinsCorrectly) {
  ASSERT_TRUE(PHYSFS_mount(dir.c_str(), nullptr, 1));
  EXPECT_EQ(std::string(get_real_path("gen/main.nut")), dir.string() + "/gen/main.nut");
}

TEST_F(RealPath, TooLongIsEmpty) {
  std::string mount = dir.string() + "/";
  // Makes the full path 270 characters long. The PHYSFS_exists check shows that the file can be
  // found, so the empty result comes from the length and not from a missing file.
  std::string name(250 - mount.size() + 20, 'n');
  std::ofstream(dir / name) << "x";
  ASSERT_TRUE(PHYSFS_mount(mount.c_str(), nullptr, 1));
  ASSERT_TRUE(PHYSFS_exists(name.c_str()));
  EXPECT_STREQ(get_real_path(name.c_str()), "");
  // Here mount and name together make exactly 259 characters, the longest that fits.
  std::string shortName(259 - mount.size(), 's');
  std::ofstream(dir / shortName) << "x";
  EXPECT_EQ(std::string(get_real_path(shortName.c_str())), mount + shortName);
}

// A part that is exactly "." or ".." is refused, as are a leading slash, a colon and a backslash.
// Dots within a longer name, as in "a..b/c.", are fine.
TEST(Paths, SafeVirtualPathsStayInsideTheirFolder) {
  struct Case {
    const char* path;
    bool safe;
  } cases[] = {
      {"house.bld", true},     {"anim/walk.anim", true}, {"a..b/c.", true},   {".hidden", true},
      {"../x", false},         {"anim/../../x", false},  {"anim/..", false},  {"./x", false},
      {"anim/./x", false},     {"/etc/x", false},        {"c:x", false},      {"anim\\x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_safe_virtual_path(c.path), c.safe) << c.path;
}

}  // namespace
