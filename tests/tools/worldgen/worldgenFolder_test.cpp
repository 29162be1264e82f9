// The tool works on a program folder as the game does: the one it lies in, or
// the one named with -program-folder, so that a modder's copy of the program
// folder is generated from the copy's scripts. Its pictures are the user's
// files, with the mode the user's umask gives. A run that fails or is ended
// by a signal takes away what it made.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <vector>

#include "worldgenRun.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

namespace fs = std::filesystem;

const fs::path TOOL = WORLDGEN_TOOL;
const fs::path PROGRAM_FOLDER = TOOL.parent_path();
const char* const PICTURES[] = {"heights.png", "surface.png", "marks.png", "buildings.png"};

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

  // The line a line added by copyProgramFolder to `file` gets; 1 in a file
  // the program folder lacks.
  static long lineAfter(const char* file) {
    std::ifstream original(PROGRAM_FOLDER / "gen" / file);
    if (!original) return 1;
    return std::count(std::istreambuf_iterator<char>(original), std::istreambuf_iterator<char>(), '\n') + 2;
  }

  // `command` ends with code 1 and `said` (a regular expression) alone on
  // standard error, whether its OUTDIR holds an earlier set of pictures,
  // which stays whole with nothing beside it, or is a folder it has to make,
  // which it takes away again. Returns its standard output.
  std::string expectFailure(const std::string& command, const std::string& said) {
    fs::path earlier = dir / "pictures", made = dir / "new", stdoutFile = dir / "stdout.txt";
    for (const char* picture : PICTURES) std::ofstream(earlier / picture) << "earlier";
    for (const fs::path& outDir : {made / "pictures", earlier}) {
      SCOPED_TRACE(outDir);
      // Standard error alone reaches the pipe.
      CommandResult r = run_command("(" + command + " " + outDir.string() + " 2>&1 >" + stdoutFile.string() + ")");
      EXPECT_EQ(r.exitCode, 1) << r.out;
      EXPECT_TRUE(std::regex_match(r.out, std::regex(said))) << r.out;
    }
    std::error_code ec;
    for (const char* picture : PICTURES) EXPECT_EQ(fs::file_size(earlier / picture, ec), 7u) << picture;
    EXPECT_EQ(std::distance(fs::directory_iterator(earlier), fs::directory_iterator()), 4);
    EXPECT_FALSE(fs::exists(made));
    std::ifstream in(stdoutFile);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The earlier set stands whole with nothing beside it, and no folder the
  // runs were to make is left.
  void expectEarlierSetAlone() {
    std::error_code ec;
    for (const char* picture : PICTURES) EXPECT_EQ(fs::file_size(dir / "pictures" / picture, ec), 7u) << picture;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "pictures"), fs::directory_iterator()), 4);
    EXPECT_FALSE(fs::exists(dir / "new"));
  }
};

// A run of the tool in a process of its own with 8 task threads, its standard
// output and error read line by line.
struct ToolProcess {
  pid_t pid = -1;
  FILE* out = nullptr;
  std::string said;  // what was read

  // With `fifoIn`, a named pipe in that folder stands where the run's first
  // temporary picture goes, made before the tool starts.
  ToolProcess(const std::vector<std::string>& args, const fs::path& fifoIn = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fifoPrefix = (fifoIn / "heights.png.").string();
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1), dup2(fds[1], 2), close(fds[0]), close(fds[1]);
      setenv("QY_TASK_THREADS", "8", 1);
      char fifo[4096];
      snprintf(fifo, sizeof fifo, "%s%d.tmp", fifoPrefix.c_str(), int(getpid()));
      if (!fifoIn.empty()) mkfifo(fifo, 0600);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out = fdopen(fds[0], "r");
  }
  ~ToolProcess() {
    if (out) fclose(out);
  }

  // Reads up to the first line holding `text`; false at the end of the output.
  bool readUntil(const char* text) {
    char line[1024];
    while (fgets(line, sizeof line, out)) {
      said += line;
      if (strstr(line, text)) return true;
    }
    return false;
  }

  // Its end's status; killed, and the test failed, when it has not ended in a minute.
  int end() {
    int status = 0;
    for (int i = 0; i < 6000; i++) {
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "worldgen did not end";
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
  }
};

// The named pipe `path`, made by the tool's process, opened once the tool
// has written into it; -1, the test failed, when it is not made or written.
int open_fifo(const fs::path& path) {
  int fd = -1, held = 0;
  for (int i = 0; i < 1000 && fd < 0; i++, std::this_thread::sleep_for(std::chrono::milliseconds(10)))
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  for (int i = 0; fd >= 0 && i < 6000 && held == 0; i++, std::this_thread::sleep_for(std::chrono::milliseconds(10)))
    ioctl(fd, FIONREAD, &held);
  EXPECT_GT(held, 0) << path;
  return fd;
}

// A world whose heights differ from cell to cell and from row to row: its
// heights picture does not fit a pipe, and shows a row read from the wrong
// place.
const char PATTERN_WORLD[] =
    "function generate_world(name) {\n"
    "  local m = HmapMask(0.0)\n"
    "  m.processAll(@(x, z, v) (x * 1103 + z * 2029 + x * z * 17) % 1009 * 1.0)\n"
    "  apply_height_mask(m, null)\n"
    "}";
int pattern_height(int x, int z) { return (x * 1103 + z * 2029 + x * z * 17) % 1009; }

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
// standard error with its file, line and column. An included file that does
// not compile ends the load too: a world made without it shows nothing of
// the script. Of two files that fail, the first is named.
TEST_F(WorldgenFolder, AWorldScriptThatDoesNotCompileMakesNoPictures) {
  struct Case {
    const char* file;
    const char* line;
    const char* failing;
    const char* error;
  } cases[] = {
      {"main.nut", "function (", "main.nut", "expected 'IDENTIFIER'"},
      {"water.nut", "local x = = 3", "water.nut", "expression expected"},
      {"main.nut", "try { include(\"gen/first.nut\") } catch (e) {}\ninclude(\"gen/second.nut\")", "first.nut",
       "expression expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fs::path copy = copyProgramFolder(c.line, c.file);
    std::ofstream(copy / "gen" / "first.nut") << "local x = = 3\n";
    std::ofstream(copy / "gen" / "second.nut") << "function (\n";
    std::string failing = (copy / "gen" / c.failing).string();
    std::string said = "worldgen: the world script does not compile: " + failing + "\\(" +
                       std::to_string(lineAfter(c.failing)) + ",[0-9]+\\): error: " + c.error + "\n";
    std::string out = expectFailure((copy / TOOL.filename()).string() + " sandbox 1 0", said);
    EXPECT_EQ(out.find("loaded main script"), std::string::npos) << out;
    EXPECT_EQ(out.find("generated"), std::string::npos) << out;
    fs::remove_all(copy);
  }
}

// Generators the world scripts of the failure cases start: one that does not
// compile, one that fails while it runs, one without a main.
const char* const FAILING_GENERATORS[][2] = {
    {"broken", "function main(table p) {\n  int x = = 3\n}\n"},
    {"divides", "function main(table p) {\n  int zero = rndi(0, 0)\n  int x = 7 / zero\n}\n"},
    {"nomain", "function other(table p) { }\n"},
};

// A world script that fails, while it loads or while it generates, makes no
// world either: its error goes to standard error with the file and line the
// script failed at, or the file that lacks generate_world. Of two included
// files that fail, the first is named; an include of a file that isn't there
// fails at the include. So does a generator it starts that does not compile
// or fails while it runs, on the main thread as it waits or on a worker while
// the script runs on, also one the script does not wait for.
TEST_F(WorldgenFolder, AWorldScriptOrItsGeneratorThatFailsMakesNoPictures) {
  struct Case {
    const char* line;  // added to main.nut; null empties it
    const char* said;  // on standard error, MAIN and LINE standing for the file and the added line, GEN and PCGEN for folders
    const char* threads = nullptr;  // QY_TASK_THREADS, when the case needs it
  } cases[] = {
      {"include(\"gen/first.nut\")\ninclude(\"gen/second.nut\")",
       "worldgen: the world script fails: GEN/first\\.nut\\(2\\): ERROR: first fault \\(in main\\(\\)\\)\n"},
      {"include(\"gen/frist.nut\")",
       "worldgen: the world script fails: MAIN\\(LINE\\): ERROR: can't read script file 'gen/frist\\.nut' \\(in "
       "main\\(\\)\\)\n"},
      {"function generate_world(name) { throw \"made to fail\" }",
       "worldgen: the world script fails: MAIN\\(LINE\\): ERROR: made to fail \\(in generate_world\\(\\)\\)\n"},
      {"function generate_world(name) { return {}.nope }",
       "worldgen: the world script fails: MAIN\\(LINE\\): ERROR: the index 'nope' does not exist \\(in "
       "generate_world\\(\\)\\)\n"},
      {"function f(n) { return f(n + 1) + 1 }\nfunction generate_world(name) { f(0) }",
       "worldgen: the world script fails: MAIN\\(LINE\\): ERROR: stack overflow \\(in f\\(\\)\\)\n"},
      {"throw \"made to fail\"",
       "worldgen: the world script fails: MAIN\\(LINE\\): ERROR: made to fail \\(in main\\(\\)\\)\n"},
      {"delete getroottable().generate_world", "worldgen: the world script has no function generate_world: MAIN\n"},
      {nullptr, "worldgen: the world script has no function generate_world: MAIN\n"},
      {"function generate_world(name) { wait_for_generators([add_generator_task(\"pcgen/broken\", {})]) }",
       "worldgen: the generator pcgen/broken does not compile: PCGEN/broken\\.zell\\(2,11\\): ERROR: expected initial "
       "value for the local variable\n",
       "1"},
      {"function generate_world(name) { wait_for_generators([add_generator_task(\"pcgen/divides\", {})]) }",
       "worldgen: the generator pcgen/divides fails: PCGEN/divides\\.zell\\(3,19\\): ERROR: division by zero\n", "1"},
      {"function generate_world(name) { add_generator_task(\"pcgen/divides\", {})\n while (true) {} }",
       "worldgen: the generator pcgen/divides fails: PCGEN/divides\\.zell\\(3,19\\): ERROR: division by zero\n", "4"},
      {"function generate_world(name) { add_generator_task(\"pcgen/divides\", {}) }",
       "worldgen: the generator pcgen/divides fails: PCGEN/divides\\.zell\\(3,19\\): ERROR: division by zero\n"},
      {"function generate_world(name) { add_generator_task(\"pcgen/nomain\", {}) }",
       "worldgen: the generator pcgen/nomain fails: PCGEN/nomain\\.zell: ERROR: no 'main' function in generator "
       "script 'pcgen/nomain'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line ? c.line : "empty main.nut");
    fs::path copy = copyProgramFolder(c.line ? c.line : "");
    if (!c.line) std::ofstream(copy / "gen" / "main.nut", std::ios::trunc);
    std::ofstream(copy / "gen" / "first.nut") << "first <- 1\nthrow \"first fault\"\n";
    std::ofstream(copy / "gen" / "second.nut") << "throw \"second fault\"\n";
    for (auto [name, source] : FAILING_GENERATORS) std::ofstream(copy / "pcgen" / (std::string(name) + ".zell")) << source;
    std::string said = std::regex_replace(c.said, std::regex("MAIN"), (copy / "gen" / "main.nut").string());
    said = std::regex_replace(said, std::regex("PCGEN"), (copy / "pcgen").string());
    said = std::regex_replace(said, std::regex("GEN"), (copy / "gen").string());
    said = std::regex_replace(said, std::regex("LINE"), std::to_string(lineAfter("main.nut")));
    std::string threads = c.threads ? std::string("QY_TASK_THREADS=") + c.threads + " " : "";
    expectFailure(threads + (copy / TOOL.filename()).string() + " sandbox 1 0", said);
    fs::remove_all(copy);
  }
}

// A picture that can't be written whole (a full disk; here a limit on the
// size of a file, which binds root too, and whose signal would kill the tool
// without a word) leaves the earlier set whole and no temporary file beside
// it: the new set replaces it all or not at all.
TEST_F(WorldgenFolder, APictureThatCannotBeWrittenKeepsTheEarlierSet) {
  // A shaped land without water or colour: its heights.png (145,774 bytes)
  // is the first written, its surface.png (184,144) the second.
  fs::path copy = copyProgramFolder("function generate_world(name) { shape_land(world_recipe(name)) }");
  struct Case {
    const char* limit;
    const char* picture;
  } cases[] = {{"100000", "heights"}, {"163840", "surface"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    expectFailure("prlimit --fsize=" + std::string(c.limit) + " " + (copy / TOOL.filename()).string() + " sandbox 1 0",
                  "worldgen: can't write .*/" + std::string(c.picture) + "\\.png: File too large\n");
  }
}

// A folder that is no program folder is named with the file it lacks.
TEST_F(WorldgenFolder, AFolderWithoutTheWorldScriptIsNamed) {
  CommandResult r = run_command(TOOL.string() + " -program-folder " + dir.string() + " sandbox 1 0");
  EXPECT_NE(r.out.find("worldgen: " + dir.string() + "/ is not a program folder: its world script " + dir.string() +
                       "/gen/main.nut is missing\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.exitCode, 1);
}

// An empty world is enough. Under a umask that takes no reading right the
// mode shows whether the files were asked for with every right (0666).
TEST_F(WorldgenFolder, PicturesTakeTheModeOfTheUsersUmask) {
  fs::path copy = copyProgramFolder("function generate_world(name) {}");
  struct Case {
    const char* umask;
    fs::perms mode;
  } cases[] = {{"027", fs::perms(0640)}, {"002", fs::perms(0664)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    for (const char* picture : PICTURES) fs::remove(dir / "pictures" / picture);
    CommandResult r = run_command(std::string("umask ") + c.umask + "; " + (copy / TOOL.filename()).string() +
                                  " sandbox 1 0 " + (dir / "pictures").string());
    ASSERT_EQ(r.exitCode, 0) << r.out;
    for (const char* picture : PICTURES)
      EXPECT_EQ(fs::status(dir / "pictures" / picture).permissions(), c.mode) << picture;
  }
}

// The heights picture holds the land's heights, lowest black, highest white,
// cell (x, z) at column x of row z.
TEST_F(WorldgenFolder, TheHeightsPictureHoldsEveryCellsHeight) {
  fs::path copy = copyProgramFolder(PATTERN_WORLD);
  CommandResult r = run_command((copy / TOOL.filename()).string() + " sandbox 1 0 " + (dir / "pictures").string());
  ASSERT_EQ(r.exitCode, 0) << r.out;
  int w = 0, h = 0, n = 0;
  stbi_uc* pixels = stbi_load((dir / "pictures" / "heights.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(w, 512);
  ASSERT_EQ(h, 512);
  int wrong = 0;
  for (int z = 0; z < 512; z++)
    for (int x = 0; x < 512; x++) {
      const stbi_uc* p = pixels + (z * 512 + x) * 3;
      int want = (pattern_height(x, z) * 255 + 504) / 1008;
      bool grey = p[0] == p[1] && p[1] == p[2];
      if ((!grey || std::abs(p[0] - want) > 1) && wrong++ < 5)
        ADD_FAILURE() << "cell " << x << ", " << z << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                      << ", not " << want;
    }
  EXPECT_EQ(wrong, 0);
  stbi_image_free(pixels);
}

// Water in the surface picture has the colour of the world's palette, or a
// plain blue where the palette has none; the dry land's figures name only
// the palette's ground colours.
TEST_F(WorldgenFolder, TheSurfacePictureAndTheFiguresTakeThePalettesWaterAndGround) {
  struct Case {
    const char* palettes;
    uint32_t water;  // 0xRRGGBB
  } cases[] = {
      {"name,low,water,lava,sky,map\nmeadow,0xff3d5a2a,0xff10e040,0xffff5a10,0xff8ab4e8,0xff6fa86b\n", 0x10e040},
      {"name,low,lava,sky,map\nmeadow,0xff3d5a2a,0xffff5a10,0xff8ab4e8,0xff6fa86b\n", 0x194d99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.palettes);
    // Flat land under water five deep: every cell shows the water alone.
    fs::path copy = copyProgramFolder("function generate_world(name) { add_lake_fluid(BitMap(1), 5.0, false) }");
    std::ofstream(copy / "gen" / "palettes.csv", std::ios::trunc) << c.palettes;
    CommandResult r = run_command((copy / TOOL.filename()).string() + " sandbox 1 0 " + (dir / "pictures").string());
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("land: 100.0 % walkable (slope under 30 deg), 0.0 % steeper than 45 deg, 100.0 % under water"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\ndry land by palette colour: low 0.0 %\n"), std::string::npos) << r.out;
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load((dir / "pictures" / "surface.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr);
    int wrong = 0;
    for (int i = 0; i < w * h; i++) {
      uint32_t got = uint32_t(pixels[i * 3]) << 16 | uint32_t(pixels[i * 3 + 1]) << 8 | pixels[i * 3 + 2];
      if (got != c.water && wrong++ < 5) ADD_FAILURE() << "pixel " << i << ": " << std::hex << got;
    }
    EXPECT_EQ(wrong, 0);
    stbi_image_free(pixels);
    fs::remove_all(copy);
  }
}

// A run ended by SIGINT, SIGTERM or SIGHUP, in a world script's endless loop or
// while it writes a picture, ends by that signal (a shell's 130, 143, 129) and takes
// away the folders it made and its temporary file; the earlier set stands.
TEST_F(WorldgenFolder, ASignalEndsTheRunAndTakesAwayWhatItMade) {
  const char* const LOOP = "function generate_world(name) { print(\"looping\\n\"); while (true) {} }";
  struct Case {
    int sig;
    const char* script;
    const char* outDir;  // under dir
  } cases[] = {
      {SIGINT, LOOP, "new/pictures"},
      {SIGTERM, LOOP, "new/pictures"},
      {SIGHUP, LOOP, "new/pictures"},
      {SIGINT, PATTERN_WORLD, "pictures"},  // its first picture held in a full pipe
      {SIGTERM, PATTERN_WORLD, "pictures"},
      {SIGHUP, PATTERN_WORLD, "pictures"},
  };
  for (const char* picture : PICTURES) std::ofstream(dir / "pictures" / picture) << "earlier";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + " in " + c.outDir);
    fs::path copy = copyProgramFolder(c.script);
    bool writing = c.script == PATTERN_WORLD;
    ToolProcess tool({(copy / TOOL.filename()).string(), "sandbox", "1", "0", (dir / c.outDir).string()},
                     writing ? dir / "pictures" : fs::path());
    ASSERT_GT(tool.pid, 0);
    // Kept open until the tool ends: its closing would end the writer itself.
    int fifo = writing ? open_fifo(dir / "pictures" / ("heights.png." + std::to_string(tool.pid) + ".tmp")) : -1;
    if (!writing) {
      EXPECT_TRUE(tool.readUntil("looping")) << tool.said;
      EXPECT_TRUE(fs::is_directory(dir / "new" / "pictures"));
    }
    kill(tool.pid, c.sig);
    int status = tool.end();
    if (fifo >= 0) close(fifo);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << std::hex << status;
    expectEarlierSetAlone();
    fs::remove_all(copy);
  }
}

// A failed run takes away the folders it made before it stops its task
// threads, so that no end of theirs (a close that times out) leaves them:
// also where a generator's failure on a worker ends the run.
TEST_F(WorldgenFolder, AFailedRunTakesAwayItsFoldersBeforeItStopsItsThreads) {
  for (const char* script : {"function generate_world(name) { throw \"made to fail\" }",
                             "function generate_world(name) { add_generator_task(\"pcgen/divides\", {})\n"
                             " while (true) {} }"}) {
    SCOPED_TRACE(script);
    fs::path copy = copyProgramFolder(script);
    std::ofstream(copy / "pcgen" / "divides.zell") << FAILING_GENERATORS[1][1];
    ToolProcess tool({(copy / TOOL.filename()).string(), "sandbox", "1", "0", (dir / "new" / "pictures").string()});
    ASSERT_TRUE(tool.readUntil("stopping ")) << tool.said;
    EXPECT_FALSE(fs::exists(dir / "new"));
    int status = tool.end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << std::hex << status;
    fs::remove_all(copy);
  }
}

}  // namespace

