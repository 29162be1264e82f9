// A command line the tool cannot follow makes nothing: it says why on
// standard error, with the usage or the modes there are, and ends with code 2,
// where it generated the default world into the current folder.
#include "worldgenRun.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>

#include "worldgenArgs.h"

namespace {

namespace fs = std::filesystem;

// The tool run in `cwd` with its standard output to `stdoutFile`; standard
// error alone reaches the pipe.
CommandResult run_in(const fs::path& cwd, const std::string& args, const fs::path& stdoutFile) {
  return run_command("(cd " + cwd.string() + " && " + WORLDGEN_TOOL + " " + args + " 2>&1 >" + stdoutFile.string() +
                     ")");
}

TEST(WorldgenArgs, ALineItCannotFollowEndsWithTheUsageAndWritesNothing) {
  const std::string USAGE = "usage: worldgen [-program-folder DIR] [MODE [SEED [STEPS [OUTDIR]]]]\n";
  const std::string MODES = "the modes are: arena explore mainMenu sandbox\n";
  struct Case {
    const char* args;
    std::string said;  // on standard error
  } cases[] = {
      {"--help", USAGE},
      {"-h", USAGE},
      {"nosuchmode", "worldgen: no mode \"nosuchmode\" in " + fs::path(WORLDGEN_TOOL).parent_path().string() +
                         "/gameModes; " + MODES},
      {"gen", "no mode \"gen\""},          // a folder of the program folder, not a mode
      {"Sandbox", "no mode \"Sandbox\""},  // modes are named as their folders are
      {"sandbox abc", "worldgen: SEED is not a whole number from 0 to 18446744073709551615: abc\n" + USAGE},
      {"sandbox 18446744073709551616", "SEED is not a whole number"},
      {"-1", "worldgen: no option -1\n" + USAGE},
      {"sandbox -1", "worldgen: SEED can't be negative: -1\n" + USAGE},
      {"sandbox 7 -5", "worldgen: STEPS can't be negative: -5\n" + USAGE},
      {"sandbox -1x", "worldgen: SEED is not a whole number from 0 to 18446744073709551615: -1x\n" + USAGE},
      {"sandbox 7 0 -x", "worldgen: no option -x\n" + USAGE},
      {"sandbox 7 0 -5", "worldgen: no option -5\n" + USAGE},  // an OUTDIR is no number
      {"sandbox 7 x", "worldgen: STEPS is not a whole number: x\n" + USAGE},
      {"sandbox 7 5x", "STEPS is not a whole number: 5x"},
      {"sandbox 7 2147483648", "STEPS is not a whole number: 2147483648"},
      {"sandbox 7 0 out extra", "one argument too many: extra"},
      {"sandbox -program-folder", "-program-folder needs a folder"},
      {"-program-folder '' sandbox", "-program-folder needs a folder"},
      {"sandbox '' 0", "worldgen: SEED is not a whole number from 0 to 18446744073709551615: \n" + USAGE},
      {"sandbox 7 ''", "worldgen: STEPS is not a whole number: \n" + USAGE},
      {"sandbox 7 0 ''", "worldgen: OUTDIR is empty\n" + USAGE},
  };
  fs::path dir = fs::temp_directory_path() / ("qy_worldgen_args_" + std::to_string(getpid()));
  fs::path cwd = dir / "cwd", stdoutFile = dir / "stdout.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::create_directories(cwd);
    CommandResult r = run_in(cwd, c.args, stdoutFile);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(fs::file_size(stdoutFile), 0u);
    EXPECT_TRUE(fs::is_empty(cwd));
    fs::remove_all(dir);
  }
}

// The reason the system gives for a new file in `dir`.
std::string why_not_writable(const fs::path& dir) {
  int fd = open((dir / "qy_worldgen").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  EXPECT_LT(fd, 0) << dir;
  return strerror(errno);
}

// A folder it cannot make, write into or read ends it as a line it cannot
// follow does, with the reason and before the world is made (where it
// aborted, or made the whole world before it found it could not write).
// Root may write anywhere: the pictures' folders that cannot be made lie
// under a file or in /proc, the one that cannot be written is /sys; the
// program folder that is no folder is a file.
TEST(WorldgenArgs, AFolderItCannotMakeOrReadEndsItWithTheReasonAndWritesNothing) {
  fs::path dir = fs::temp_directory_path() / ("qy_worldgen_folders_" + std::to_string(getpid()));
  fs::path cwd = dir / "cwd", stdoutFile = dir / "stdout.txt";
  struct Case {
    std::string args;
    int code;
    std::string said;  // on standard error
  } cases[] = {
      {"sandbox 7 0 ../file", 1, "worldgen: can't make the folder ../file: Not a directory\n"},
      {"sandbox 7 0 ../file/pictures", 1, "worldgen: can't make the folder ../file/pictures: Not a directory\n"},
      {"sandbox 7 0 /proc/qy_worldgen", 1,
       "worldgen: can't make the folder /proc/qy_worldgen: No such file or directory\n"},
      {"sandbox 7 0 /sys", 1, "worldgen: can't write into the folder /sys: " + why_not_writable("/sys") + "\n"},
      {"-program-folder ../file", 1,
       "worldgen: " + (dir / "file").string() + " is not a program folder: it is not a folder\n"},
      {"-program-folder ../loop", 1,
       "worldgen: " + (dir / "loop/").string() + " is not a program folder: its world script " +
           (dir / "loop/gen/main.nut").string() + " can't be read: Too many levels of symbolic links\n"},
      // A mode folder that can't be read is no mode.
      {"-program-folder ../folder sandbox", 2,
       "worldgen: no mode \"sandbox\" in " + (dir / "folder/gameModes").string() + "; the modes are: walled\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::create_directories(cwd);
    std::ofstream(dir / "file") << "kept";
    fs::create_symlink("loop", dir / "loop");
    fs::create_directories(dir / "folder" / "gen");
    fs::create_directories(dir / "folder" / "gameModes" / "walled");
    std::ofstream(dir / "folder" / "gen" / "main.nut");
    std::ofstream(dir / "folder" / "gameModes" / "walled" / "info.nut");
    fs::create_symlink("loop", dir / "folder" / "gameModes" / "loop");
    CommandResult r = run_in(cwd, c.args, stdoutFile);
    EXPECT_EQ(r.exitCode, c.code) << r.out;
    EXPECT_EQ(r.out, c.said);
    EXPECT_EQ(fs::file_size(stdoutFile), 0u);
    EXPECT_TRUE(fs::is_empty(cwd));
    EXPECT_EQ(fs::file_size(dir / "file"), 4u);
    fs::remove_all(dir);
  }
}

// The largest seed and step count are taken whole, as is the smallest.
TEST(WorldgenArgs, TheLimitsOfSeedAndStepsAreTaken) {
  const std::string folder = fs::path(WORLDGEN_TOOL).parent_path().string();
  struct Case {
    const char* seed;
    const char* steps;
    uint64_t wantSeed;
    int wantSteps;
  } cases[] = {
      {"18446744073709551615", "2147483647", UINT64_MAX, INT_MAX},
      {"0", "0", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const char* argv[] = {"worldgen", "-program-folder", folder.c_str(), "arena", c.seed, c.steps};
    WorldgenArgs a;
    ASSERT_EQ(parse_worldgen_args(6, const_cast<char**>(argv), a), 0);
    EXPECT_EQ(a.mode, "arena");
    EXPECT_EQ(a.seed, c.wantSeed);
    EXPECT_EQ(a.steps, c.wantSteps);
    EXPECT_EQ(a.programFolder, folder + "/");
  }
}

}  // namespace
