// The real program started in child processes, each from a program folder of
// its own (hard links to the built one, so the module can be swapped, and a
// copy of its shader cache) with a
// temporary user folder and the offscreen video driver. A run ends on a
// termination signal, which the window layer turns into a close, once the
// log holds the line the test waits for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

namespace fs = std::filesystem;

namespace {

// Generous: a cold shader cache compiles every shader and the machine is shared.
constexpr int RUN_SECONDS = 240;

struct ProgramRun {
  int exitCode = -1;  // -1: killed, or no exit within the time
  std::string log;    // the run's log.txt
};

class ProgramStart : public ::testing::Test {
 protected:
  fs::path home, program;
  void SetUp() override {
    home = fs::temp_directory_path() / ("qy_program_" + std::to_string(getpid()));
    fs::remove_all(home);
    program = home / "program";
    fs::create_directories(home / "user");
    fs::copy(PROGRAM_DIR, program, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    // The program rewrites its shader cache in place: a copy of its own.
    fs::remove_all(program / "cache");
    if (fs::exists(fs::path(PROGRAM_DIR) / "cache"))
      fs::copy(fs::path(PROGRAM_DIR) / "cache", program / "cache", fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(home); }

  void useModule(const char* file) {
    fs::remove(program / "gameobj.so");
    if (file) fs::copy_file(file, program / "gameobj.so");
  }
  fs::path logFile() const { return home / "user" / "QuelmarWorlds" / "log.txt"; }
  std::string readLog() const {
    std::ifstream f(logFile(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  // Runs the program until it exits or its log holds `until` (then closes it).
  ProgramRun run(std::vector<const char*> args, const char* until, const char* exeName = "quelmar") {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_DATA_HOME", (home / "user").c_str(), 1);
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
      unsetenv("QY_TEST");
      std::string exe = (program / exeName).string();
      args.insert(args.begin(), exe.c_str());
      args.push_back(nullptr);
      freopen("/dev/null", "w", stdout);
      execv(exe.c_str(), const_cast<char**>(args.data()));
      _exit(127);
    }
    ProgramRun r;
    int status = 0;
    bool closing = false;
    auto start = std::chrono::steady_clock::now();
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(RUN_SECONDS)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        r.log = readLog();
        return r;
      }
      if (!closing && until && readLog().find(until) != std::string::npos) {
        kill(pid, SIGTERM);
        closing = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.log = readLog();
    return r;
  }
};

// Each line found after the previous one.
::testing::AssertionResult in_order(const std::string& log, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& l : lines) {
    size_t found = log.find(l, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "missing or out of order: \"" << l << "\"\n" << log;
    at = found + l.size();
  }
  return ::testing::AssertionSuccess();
}

// The user folder once it exists, else the program folder: as the run logged it.
fs::path write_folder(const std::string& log) {
  const std::string key = "physfs write dir: ";
  size_t at = log.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  return log.substr(at, log.find('\n', at) - at);
}

const std::vector<std::string> shutdown_lines = {"closing...", "closed scene", "closed all systems"};

TEST_F(ProgramStart, StartsInOrderOpensTheMainMenuWorldAndShutsDown) {
  ProgramRun r = run({"-win", "-360", "-gfx-high"}, "world 'main_menu' generated");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"Graphics quality: high", "game_rnd_seed=", "game-logic module gameobj.so bound",
                               "module GUI started: 7 icons", "total start-up time", "world 'main_menu' generated",
                               "first update in", "generated world in"}));
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
}

TEST_F(ProgramStart, AnEmptySlotOpensTheMainMenu) {
  ProgramRun r = run({"-win", "-360", "-gfx-low", "-slot", "3"}, "world 'main_menu' generated");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"Graphics quality: low", "world 'main_menu' generated"}));
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
}

TEST_F(ProgramStart, AModeWithoutSavesStartsInItsGeneratedGameWorld) {
  ProgramRun r = run({"-win", "-360", "-gfx-low", "-start", "arena"}, "generated world in");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"game-logic module gameobj.so bound", "world 'game' generated", "generated world in"}));
  EXPECT_EQ(r.log.find("world 'main_menu'"), std::string::npos);
}

TEST_F(ProgramStart, AModeWithSavesAndNoSlotIsFatalNamingTheMode) {
  ProgramRun r = run({"-win", "-360", "-gfx-low", "-start", "sandbox"}, nullptr);
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_NE(r.log.find("No savegame slot specified for the game mode sandbox, use -slot N"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Generating new world"), std::string::npos);
}

TEST_F(ProgramStart, AMissingModuleFileIsFatal) {
  useModule(nullptr);
  ProgramRun r = run({"-win", "-360", "-gfx-low"}, nullptr);
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_TRUE(in_order(r.log, {"game_rnd_seed=", "Error loading gameobj.so"}));
}

TEST_F(ProgramStart, AModuleMissingAnEntryFailsBeforeAnyEntryRuns) {
  useModule(NO_LINK_GUI_MODULE);
  ProgramRun r = run({"-win", "-360", "-gfx-low"}, nullptr);
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_NE(r.log.find("no \"link_gui\" function in gameobj.so"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("game-logic module gameobj.so bound"), std::string::npos);
  EXPECT_EQ(r.log.find("module GUI started"), std::string::npos);
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
}

// The generated world in play, from the program's own frame: many colours,
// sky at the top and ground at the bottom differ, and at low quality (drawn
// unlit) the ball the shot driver placed in front of the camera covers the
// middle in the module's sphere colour (red and blue well above green, which
// neither sky nor land is).
TEST_F(ProgramStart, AFrameOfTheGeneratedWorldInPlayAtBothQualities) {
  fs::create_hard_link(WORLD_SHOT, program / "world_shot");
  for (const char* quality : {"-gfx-low", "-gfx-high"}) {
    ProgramRun r = run({"-win", "-360", quality, "-start", "arena"}, nullptr, "world_shot");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    fs::path shot = write_folder(r.log) / "world-shot.png";
    EXPECT_TRUE(in_order(r.log, {"world 'game' generated", "generated world in", "world shot: ball placed in view",
                                 "world shot written"}));
    ASSERT_TRUE(fs::exists(shot)) << r.log;
    fs::create_directories(TEST_OUTPUT_DIR);
    fs::path kept = fs::path(TEST_OUTPUT_DIR) / (std::string("world-") + (quality + 5) + ".png");
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load(shot.c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    std::vector<uint32_t> texels(size_t(w) * size_t(h));
    memcpy(texels.data(), pixels, texels.size() * 4);
    stbi_image_free(pixels);
    std::vector<uint32_t> distinct = texels;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_GT(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 200) << quality;
    EXPECT_NE(texels[size_t(w) / 2], texels[size_t((h - 2) * w + w / 2)]) << quality;
    if (strcmp(quality, "-gfx-low") != 0) continue;
    int ball = 0, box = 0;
    for (int y = h / 2 - 16; y < h / 2 + 16; y++)
      for (int x = w / 2 - 16; x < w / 2 + 16; x++, box++) {
        uint32_t c = texels[size_t(y * w + x)];
        int r = int(c & 255), g = int(c >> 8 & 255), b = int(c >> 16 & 255);
        ball += r > g + 32 && b > g + 32;
      }
    EXPECT_GT(ball, box / 2) << quality << ": " << ball << " of " << box << " middle pixels in the sphere colour";
  }
}

}  // namespace
