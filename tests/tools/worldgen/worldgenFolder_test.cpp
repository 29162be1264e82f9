// The tool works on a program folder as the game does: the one it lies in, or
// the one named with -program-folder, so that a modder's copy of the program
// folder is generated from the copy's scripts. Its pictures are the user's
// files, with the mode the user's umask gives.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>

#include "worldgenRun.h"

namespace {

namespace fs = std::filesystem;

const fs::path TOOL = WORLDGEN_TOOL;
const fs::path PROGRAM_FOLDER = TOOL.parent_path();

class WorldgenFolder : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("qy_worldgen_folder_" + std::to_string(getpid()));

  void SetUp() override { fs::create_directories(dir / "pictures"); }
  void TearDown() override { fs::remove_all(dir); }

  // The program folder's data and its tool, without the build's own files,
  // with a modder's line added to a file of the world script.
  fs::path copyProgramFolder(const char* scriptLine, const char* file = "main.nut") {
    fs::path copy = dir / "mod";
    fs::create_directories(copy);
    for (const fs::directory_entry& e : fs::directory_iterator(PROGRAM_FOLDER))
      if (e.is_directory() && e.path().filename() != "CMakeFiles")
        fs::copy(e.path(), copy / e.path().filename(), fs::copy_options::recursive);
    fs::copy_file(TOOL, copy / TOOL.filename());
    std::ofstream(copy / "gen" / file, std::ios::app) << "\n" << scriptLine << "\n";
    return copy;
  }
};

// A modder's change in the copy shows in the world the tool makes of it, its
// error naming the copy's file, whether the copy's own tool runs or the
// build's names the copy.
TEST_F(WorldgenFolder, ACopyOfTheProgramFolderRunsItsOwnScripts) {
  fs::path copy = copyProgramFolder("function generate_world(name) { throw \"made by the copy\" }");
  const std::string runs[] = {(copy / TOOL.filename()).string(),
                              TOOL.string() + " -program-folder " + copy.string()};
  for (const std::string& run : runs) {
    CommandResult r = run_command(run + " sandbox 1 0 " + (dir / "pictures").string());
    EXPECT_NE(r.out.find("program folder " + copy.string() + "/\n"), std::string::npos) << run << "\n" << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(copy.string() + "/gen/main\\.nut\\([0-9]+\\): ERROR: made by the copy")))
        << run << "\n" << r.out;
    EXPECT_EQ(r.exitCode, 1) << run;
  }
}

// The mode and seed are taken wherever -program-folder DIR stands, the mode
// from DIR's modes: a copy's own mode, which the build's folder lacks.
TEST_F(WorldgenFolder, TheModeAndSeedAreTakenWhereverTheFolderStands) {
  fs::path copy = copyProgramFolder("function generate_world(name) {}");
  fs::create_directories(copy / "gameModes" / "walled");
  std::ofstream(copy / "gameModes" / "walled" / "info.nut") << "game_mode_info <- { title = \"Walled\" }\n";
  const std::string folder = "-program-folder " + copy.string(), rest = "walled 7 0 " + (dir / "pictures").string();
  for (const std::string& args : {folder + " " + rest, rest + " " + folder}) {
    CommandResult r = run_command(TOOL.string() + " " + args);
    EXPECT_NE(r.out.find("program folder " + copy.string() + "/\n"), std::string::npos) << args << "\n" << r.out;
    EXPECT_NE(r.out.find("generated walled (seed 7) in "), std::string::npos) << args << "\n" << r.out;
    EXPECT_EQ(r.exitCode, 0) << args;
  }
}

// A world script that does not compile makes no world: its error goes to
// standard error with its file and line, and the pictures of an earlier run
// stay. An included file that does not compile ends the load too: a world
// made without it shows nothing of the script.
TEST_F(WorldgenFolder, AWorldScriptThatDoesNotCompileMakesNoPictures) {
  struct Case {
    const char* file;
    const char* line;
    const char* error;
  } cases[] = {
      {"main.nut", "function (", "expected 'IDENTIFIER'"},
      {"water.nut", "local x = = 3", "expression expected"},
  };
  const char* pictures[] = {"heights.png", "surface.png", "marks.png", "buildings.png"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path copy = copyProgramFolder(c.line, c.file);
    for (const char* picture : pictures) std::ofstream(dir / "pictures" / picture) << "earlier";
    fs::path stdoutFile = dir / "stdout.txt";
    // Standard error alone reaches the pipe.
    CommandResult r = run_command("(" + (copy / TOOL.filename()).string() + " sandbox 1 0 " +
                                  (dir / "pictures").string() + " 2>&1 >" + stdoutFile.string() + ")");
    std::ifstream in(stdoutFile);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream original(PROGRAM_FOLDER / "gen" / c.file);
    long line = std::count(std::istreambuf_iterator<char>(original), std::istreambuf_iterator<char>(), '\n') + 2;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("worldgen: the world script does not compile: " +
                                                   (copy / "gen" / c.file).string() + "\\(" + std::to_string(line) +
                                                   ",[0-9]+\\): error: " + c.error + "\n")))
        << r.out;
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(out.find("loaded main script"), std::string::npos) << out;
    EXPECT_EQ(out.find("generated"), std::string::npos) << out;
    for (const char* picture : pictures) EXPECT_EQ(fs::file_size(dir / "pictures" / picture), 7u) << picture;
    fs::remove_all(copy);
  }
}

// A folder that is no program folder is named with the file it lacks.
TEST_F(WorldgenFolder, AFolderWithoutTheWorldScriptIsNamed) {
  CommandResult r = run_command(TOOL.string() + " -program-folder " + dir.string() + " sandbox 1 0");
  EXPECT_NE(r.out.find(dir.string() + "/ is not a program folder: its world script " + dir.string() +
                       "/gen/main.nut is missing"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.exitCode, 1);
}

// An empty world is enough.
TEST_F(WorldgenFolder, PicturesTakeTheModeOfTheUsersUmask) {
  fs::path copy = copyProgramFolder("function generate_world(name) {}");
  CommandResult r = run_command("umask 027; " + (copy / TOOL.filename()).string() + " sandbox 1 0 " +
                                (dir / "pictures").string());
  ASSERT_EQ(r.exitCode, 0) << r.out;
  for (const char* picture : {"heights.png", "surface.png", "marks.png", "buildings.png"})
    EXPECT_EQ(fs::status(dir / "pictures" / picture).permissions(), fs::perms(0640)) << picture;
}

}  // namespace
