// Start-up and shutdown of the whole program in fresh child processes, each
// with its own user folder.
#include "appEntry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "virtualDisplay.h"

namespace fs = std::filesystem;

namespace {

class AppEntry : public ::testing::Test {
 protected:
  fs::path home;
  void SetUp() override {
    home = fs::temp_directory_path() / ("qy_entry_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
  }
  void TearDown() override { fs::remove_all(home); }

  fs::path user() { return home / "QuelmarWorlds"; }

  // One program run in a fresh child process; its exit code. With a display
  // it runs there as on a desktop, its error box shown for a second.
  int runChild(const char* fault, std::vector<const char*> args, const std::string& display = "") {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1), dup2(null, 2);
      setenv("XDG_DATA_HOME", home.c_str(), 1);
      setenv("SDL_VIDEODRIVER", display.empty() ? "dummy" : "x11", 1);
      if (!display.empty()) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QY_ERROR_BOX_SECONDS", "1", 1);
        unsetenv("QY_TEST");
      }
      setenv("QY_ENTRY_FAULT", fault, 1);
      args.insert(args.begin(), ENTRY_CHILD);
      args.push_back(nullptr);
      execv(ENTRY_CHILD, const_cast<char**>(args.data()));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // The lines in this order, each found after the previous one.
  void expectInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& l : lines) {
      size_t found = log.find("| " + l, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << l << "\n" << log;
      at = found + l.size();
    }
  }
};

const std::vector<std::string> shutdown_lines = {
    "closing...",        "call: close_scene",        "closed scene",     "closed Steam API",
    "call: close_font",  "call: close_common_vb_writer", "closed misc stuff", "call: free_all_pclouds",
    "freed all pclouds", "call: free_all_meshes",   "freed all meshes", "call: free_all_textures",
    "freed all textures", "call: close_d3d",         "closed d3d",       "closed all systems",
};

TEST_F(AppEntry, StartUpAndShutdownLogInOrder) {
  ASSERT_EQ(runChild("none", {"-win", "-360"}), 0);
  std::string log = read(user() / "log.txt");
  std::vector<std::string> lines = {
      "Log started ",
      "physfs base dir: ",
      "physfs write dir: " + user().string() + "/",  // a new user's folder is made first
      "app path: '",
      "call: init_d3d 640 360",
      "call: init_common_vb_writer 4 65536",
      "call: init_font",
      "call: show_splash Loading... -1",
      "call: init_scene seed=1",
      "total start-up time: ",
      "free video memory: 64 MB",
      "call: step",
      "call: step",
      "call: step",
  };
  lines.insert(lines.end(), shutdown_lines.begin(), shutdown_lines.end());
  expectInOrder(log, lines);
  EXPECT_NE(log.find("Log started 20"), std::string::npos);
  EXPECT_EQ(log.find("app config saved", log.find("closed d3d")), std::string::npos);
  EXPECT_NE(read(user() / "settings.cfg").find("\nchanged_at_exit=7\n"), std::string::npos);

  // A window of no given size opens maximised: the dummy video's whole display.
  ASSERT_EQ(runChild("none", {"-win"}), 0);
  std::string second = read(user() / "log.txt");
  expectInOrder(second, {"physfs write dir: " + user().string() + "/", "call: init_d3d 1024 768"});
  EXPECT_TRUE(fs::exists(user() / "log01.txt"));
}

TEST_F(AppEntry, DeviceFailureIsFatalAndStillShutsDown) {
  ASSERT_EQ(runChild("device", {"-win"}), 100);
  std::string log = read(user() / "log.txt");
  std::vector<std::string> lines = {"call: init_d3d", "Error initializing Direct3D9Ex"};
  lines.insert(lines.end(), shutdown_lines.begin(), shutdown_lines.end());
  expectInOrder(log, lines);
  EXPECT_EQ(log.find("call: init_scene"), std::string::npos);
}

TEST_F(AppEntry, EscapingExceptionEndsInTheCatchAll) {
  ASSERT_EQ(runChild("exception", {"-win"}), 100);
  std::string log = read(user() / "log.txt");
  std::vector<std::string> lines = {"call: init_scene", "Oops! The game crashed. See log file for more info."};
  lines.insert(lines.end(), shutdown_lines.begin(), shutdown_lines.end());
  expectInOrder(log, lines);
}

// An inactive window puts every thread at idle priority; the shutdown gets
// the program's own back first, or the workers of a program closed on a busy
// machine would hardly get the processor to stop.
TEST_F(AppEntry, AnInactiveWindowsProgramClosesAtItsOwnPriority) {
  rlimit r;
  if (geteuid() != 0 && (getrlimit(RLIMIT_NICE, &r) != 0 || (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < 20)))
    GTEST_SKIP() << "the program keeps its priority for an inactive window here";
  ASSERT_EQ(runChild("inactive", {"-win"}), 0);
  std::string log = read(user() / "log.txt");
  expectInOrder(log, {"call: step", "closing...", "call: close_scene, threads at nice 0 or below", "closed all systems"});
}

// A request to end gets the program its priority back where it arrives: the
// main thread may be far from the close, and at idle priority on a busy machine
// it would hardly get there. Afterwards a lost focus no longer lowers it.
TEST_F(AppEntry, ARequestToEndRestoresThePriorityAtOnce) {
  rlimit r;
  if (geteuid() != 0 && (getrlimit(RLIMIT_NICE, &r) != 0 || (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < 20)))
    GTEST_SKIP() << "the program keeps its priority for an inactive window here";
  ASSERT_EQ(runChild("request", {"-win"}), 0);
  std::string log = read(user() / "log.txt");
  expectInOrder(log, {"call: step, threads at nice 0 or below after the request",
                      "call: step, threads at nice 0 or below after a focus loss", "closing..."});
}

// A close asked for while the scene starts up stops it at its next step, and
// the shutdown closes what was opened.
TEST_F(AppEntry, ARequestToEndDuringTheStartUpStopsIt) {
  ASSERT_EQ(runChild("early", {"-win"}), 0);
  std::string log = read(user() / "log.txt");
  std::vector<std::string> lines = {"call: init_scene", "start-up stopped: the program was asked to end"};
  lines.insert(lines.end(), shutdown_lines.begin(), shutdown_lines.end());
  expectInOrder(log, lines);
  EXPECT_EQ(log.find("went on after the request"), std::string::npos) << log;
  EXPECT_EQ(log.find("total start-up time"), std::string::npos) << log;
  EXPECT_EQ(log.find("call: step"), std::string::npos) << log;
}

// A worker's fatal error while the main thread draws a frame or resizes the
// device, or pumps messages with a resize queued: the close frees the device
// only once the main thread has left that work, and the main thread begins no
// frame or resize after it.
TEST_F(AppEntry, AWorkersFatalErrorClosesOnlyAfterTheMainThreadLeftTheDevice) {
  for (const char* work : {"frame", "resize", "pump"}) {
    SCOPED_TRACE(work);
    EXPECT_EQ(runChild(work, {"-win", "-360"}), 100) << read(user() / "log.txt");
    std::string log = read(user() / "log.txt");
    std::vector<std::string> lines = {"failed on a worker", "closing...",
                                      std::string("call: ") + work + " left before the device was freed"};
    lines.insert(lines.end(), shutdown_lines.begin() + 1, shutdown_lines.end());
    expectInOrder(log, lines);
    EXPECT_EQ(log.find("begun after the fatal error"), std::string::npos) << log;
  }
}

// On a desktop the box for a worker's fatal error frees the pointer and may
// take the window out of full screen, with SDL's window calls: only once the
// main thread, here inside its frame, has been asked to stop there.
TEST_F(AppEntry, AWorkersFatalErrorOnADesktopShowsItsBoxOnlyOnceTheMainThreadStops) {
  VirtualDisplay display;
  if (display.name.empty()) GTEST_SKIP() << "no Xvfb to start";
  EXPECT_EQ(runChild("frame", {"-win", "-360"}, display.name), 100) << read(user() / "log.txt");
  std::string log = read(user() / "log.txt");
  expectInOrder(log, {"failed on a worker", "call: frame asked to stop with the pointer hidden", "closing...",
                      "closed all systems"});
}

TEST(AppEntrySeed, NeverZero) {
  EXPECT_EQ(rnd_seed_from_counter(0), 1u);
  EXPECT_EQ(rnd_seed_from_counter(12345), 12345u);
}

}  // namespace
