// Fatal errors of the real program on an X desktop of its own, with nobody
// there to answer the error box: the process must still end with code 100 and
// its report, show one box however many threads fail, and leave no box
// process behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktopWindows.h"
#include "programRun.h"
#include "virtualDisplay.h"

using namespace program_run;

namespace {

const char BOX_TITLE_END[] = " - FATAL ERROR";
const char GAME_TITLE_END[] = " - BUILD 5e21b0d9a3f4";

TEST(FatalOnADesktop, NobodyAnswersTheBoxAndTheProgramStillEndsWithCode100) {
  VirtualDisplay display("1024x768x24");
  if (display.name.empty()) GTEST_SKIP() << "no Xvfb to start";
  ProgramHome folder("qy_fatal_desktop_", PROGRAM_DIR);
  // Full screen; a sandbox game without a slot is a fatal error at start-up.
  ProgramRun r = folder.run("quelmar", {"-gfx-low", "-start", "sandbox"}, nullptr, 180,
                            {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display.name}, {"QY_ERROR_BOX_SECONDS", "2"}});
  EXPECT_EQ(r.exitCode, 100) << r.log;
  EXPECT_TRUE(in_order(r.log, {"No savegame slot specified for the game mode sandbox",
                               "ERROR: No savegame slot specified", "closing...", "closed all systems"}));
}

// The processes the program's threads started: SDL's box runs in one.
std::vector<pid_t> child_processes(pid_t pid) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream f(task.path() / "children");
    for (pid_t child; f >> child;) found.push_back(child);
  }
  return found;
}

// The program's box processes: each has the program's id in its environment
// (QY_ERROR_BOX_PARENT). Its other children (its start-up runs a short-lived
// one) are not boxes; a child not yet past its exec has the program's own
// environment, and is found at a later look.
std::vector<pid_t> box_processes(pid_t pid) {
  const std::string mark = "QY_ERROR_BOX_PARENT=" + std::to_string(pid);
  std::vector<pid_t> boxes;
  for (pid_t child : child_processes(pid)) {
    std::istringstream environment(read_file("/proc/" + std::to_string(child) + "/environ"));
    for (std::string entry; std::getline(environment, entry, '\0');)
      if (entry == mark) boxes.push_back(child);
  }
  return boxes;
}

// Gone, or a zombie nobody reaped.
bool process_ended(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

// Gone, or a zombie, within a minute: a loaded machine takes seconds to tear
// down a killed process.
bool process_ends(pid_t pid) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!process_ended(pid)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The main menu's world grows its trees first thing, and the tree generator
// does not compile: on three workers its three variants fail together.
class BrokenGenerator : public ::testing::Test {
 protected:
  // Only a program that hangs comes near it: at load 100 on eight processors
  // a run took a minute and a quarter, its shaders compiled afresh.
  static constexpr int RUN_SECONDS = 600;

  VirtualDisplay display{"1280x720x24", true};
  ProgramHome folder{"qy_broken_generator_", PROGRAM_DIR};

  void SetUp() override {
    ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
    ASSERT_TRUE(display.windowManaged) << "no openbox (scripts/setup installs it)";
    folder.replaceFile("pcgen/tree.zell", "function main(table p) {\n  float = \n}\n");
    folder.replaceFile("gen/main.nut", read_file(fs::path(PROGRAM_DIR) / "gen/main.nut") +
                                           "\nfunction generate_world(name) { grow_variants() }\n");
  }

  // A run whose close used what it freed reports it in the sanitizer build.
  ProgramRun run(int boxSeconds, const std::function<void(pid_t)>& watch,
                 std::vector<const char*> args = {"-win", "-gfx-low"}) {
    ProgramRun r = folder.run("quelmar", args, nullptr, RUN_SECONDS,
                              {{"SDL_VIDEODRIVER", "x11"},
                               {"DISPLAY", display.name},
                               {"QY_ERROR_BOX_SECONDS", std::to_string(boxSeconds)},
                               {"QY_TASK_THREADS", "4"}},
                              watch);
    EXPECT_EQ(sanitizer_report(r.err), "");
    return r;
  }
};

// One box however many threads fail, and the shutdown after it stops every
// worker in time. The program is held still from its box process's start
// until the box is up: on a loaded machine the box took longer to come up than
// its short wait, which then ran out before anyone could see it. The box
// process is looked for first: the desktop's answer may take a while.
TEST_F(BrokenGenerator, OneBoxShowsAndItsWaitRunningOutEndsTheProgramWithCode100) {
  DesktopWindows desktop(display.name);
  ASSERT_TRUE(desktop.connected());
  size_t boxes = 0;
  std::set<pid_t> boxProcesses;
  pid_t heldFor = 0;  // the box process the program is stopped for; -1 once let go
  ProgramRun r = run(2, [&](pid_t pid) {
    std::vector<pid_t> started = box_processes(pid);
    boxProcesses.insert(started.begin(), started.end());
    if (heldFor == 0 && !started.empty()) {
      kill(pid, SIGSTOP);
      heldFor = started[0];
    }
    boxes = std::max(boxes, desktop.titled(BOX_TITLE_END).size());
    if (heldFor > 0 && (boxes > 0 || process_ended(heldFor))) {
      kill(pid, SIGCONT);
      heldFor = -1;
    }
  });
  ASSERT_FALSE(r.timedOut) << "no end within " << RUN_SECONDS << " s\n" << r.log;
  EXPECT_EQ(boxes, 1u) << (boxProcesses.empty() ? "no box process seen" : "the box process ended without a box");
  EXPECT_EQ(boxProcesses.size(), 1u);
  EXPECT_EQ(r.exitCode, 100) << r.log;
  EXPECT_NE(r.err.find("error box not answered in 2 s"), std::string::npos) << r.err;
  EXPECT_TRUE(in_order(r.log, {"ERROR: generator 'pcgen/tree' failed", "closing...",
                               "stopped all worker threads", "closed all systems"}));
  EXPECT_EQ(r.log.find("timed out while stopping worker threads"), std::string::npos) << r.log;
}

// Full screen (a borderless window kept above all others) or windowed, the
// box comes up over the game's window with the pointer free; a full-screen
// window leaves the screen to it (minimised). Closing the box from its title
// bar ends the program as an unanswered box does: the close that follows
// keeps within its own bounds, and the box's wait, longer than any box here
// takes to come up and settle, never runs out.
TEST_F(BrokenGenerator, TheBoxComesUpOverTheGameWithThePointerFree) {
  DesktopWindows desktop(display.name);
  ASSERT_TRUE(desktop.connected());
  const struct {
    const char* name;
    std::vector<const char*> args;
    bool gameShown;  // while the box is up
  } cases[] = {{"full screen", {"-gfx-low"}, false}, {"windowed", {"-win", "-gfx-low"}, true}};
  using Clock = std::chrono::steady_clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool closed = false, onTop = false, pointerHeld = false, gameShown = !c.gameShown;
    Clock::time_point seen;
    ProgramRun r = run(
        RUN_SECONDS / 2,
        [&](pid_t) {
          std::vector<Window> boxes = desktop.titled(BOX_TITLE_END);
          std::vector<Window> games = desktop.titled(GAME_TITLE_END);
          if (boxes.empty() || games.empty() || closed) return;
          if (seen == Clock::time_point()) seen = Clock::now();
          onTop = desktop.onTop(boxes[0]);
          pointerHeld = desktop.pointerHeld();
          gameShown = desktop.shown(games[0]);
          // The window manager takes a moment to stack and minimise windows;
          // the bound only keeps a box that never settles from waiting on.
          bool settled = onTop && !pointerHeld && gameShown == c.gameShown;
          if (settled || Clock::now() - seen > std::chrono::seconds(60)) {
            desktop.close(boxes[0]);
            closed = true;
          }
        },
        c.args);
    ASSERT_FALSE(r.timedOut) << "no end within " << RUN_SECONDS << " s\n" << r.log;
    ASSERT_NE(seen, Clock::time_point()) << "no box came up\n" << r.log;
    EXPECT_TRUE(onTop);
    EXPECT_FALSE(pointerHeld);
    EXPECT_EQ(gameShown, c.gameShown);
    EXPECT_EQ(r.exitCode, 100) << r.log;
    EXPECT_EQ(r.err.find("error box not answered"), std::string::npos) << "closing the box did not end its wait";
    EXPECT_EQ(r.log.find("timed out while stopping"), std::string::npos) << r.log;
    EXPECT_TRUE(in_order(r.log, {"ERROR: generator 'pcgen/tree' failed", "closing...", "stopped all worker threads",
                                 "closed all systems"}));
  }
}

// A click on the game's window while the box is up raises the game, and the
// box, transient for it, stays above it; a close of the game's window then ends
// the program as the box's OK does: its wait, longer than any run here, never
// runs out (unanswered, the window was marked not responding).
TEST_F(BrokenGenerator, TheBoxStaysAboveTheGameWindowWhoseCloseAnswersIt) {
  DesktopWindows desktop(display.name);
  ASSERT_TRUE(desktop.connected());
  using Clock = std::chrono::steady_clock;
  Clock::time_point seen;
  bool transient = false, raised = false, closed = false, onTop = false;
  ProgramRun r = run(RUN_SECONDS / 2, [&](pid_t) {
    std::vector<Window> boxes = desktop.titled(BOX_TITLE_END);
    std::vector<Window> games = desktop.titled(GAME_TITLE_END);
    if (boxes.empty() || games.empty() || closed) return;
    if (seen == Clock::time_point()) seen = Clock::now();
    transient = desktop.transientFor(boxes[0]) == games[0];
    // The box is marked once the window manager manages it; the bound only
    // keeps a box never marked from waiting on.
    if (!raised && (transient || Clock::now() - seen > std::chrono::seconds(60))) {
      desktop.activate(games[0]);
      raised = true;
    } else if (raised && desktop.active() == games[0]) {
      onTop = desktop.onTop(boxes[0]);
      desktop.close(games[0]);
      closed = true;
    }
  });
  ASSERT_FALSE(r.timedOut) << "no end within " << RUN_SECONDS << " s\n" << r.log;
  ASSERT_TRUE(closed) << "no box came up over a game window that took the focus\n" << r.log;
  EXPECT_TRUE(transient);
  EXPECT_TRUE(onTop);
  EXPECT_EQ(r.exitCode, 100) << r.log;
  EXPECT_NE(r.err.find("error box closed: the game's window was closed"), std::string::npos) << r.err;
  EXPECT_TRUE(in_order(r.log, {"ERROR: generator 'pcgen/tree' failed", "closing...", "closed all systems"}));
}

// Asked to end as soon as the generator has failed: the box gives way at once
// and the worker that failed closes while the main thread may still be inside
// its loading screen's frame or a resize. The close waits for the main thread
// to leave them before it frees what they use.
TEST_F(BrokenGenerator, EndedAsSoonAsItFailsTheProgramClosesAfterTheMainThreadStopped) {
  bool ended = false;
  ProgramRun r = run(2 * RUN_SECONDS, [&](pid_t pid) {
    if (ended || folder.readLog().find("ERROR: generator 'pcgen/tree' failed") == std::string::npos) return;
    ended = true;
    kill(pid, SIGTERM);
  }, {"-win", "-360", "-gfx-low"});
  ASSERT_TRUE(ended) << r.log;
  EXPECT_EQ(r.exitCode, 100) << r.log;
  EXPECT_TRUE(in_order(r.log, {"ERROR: generator 'pcgen/tree' failed", "closing...", "closed all systems"}));
}

// Ended while the box waits for an answer: by SIGTERM or SIGINT the program
// ends with the fatal error's code and report; however it ends (killed
// outright too), its box process ends with it. The box would wait longer than
// a run may last, so only the program's answer to the signal ends it with 100.
// The signal waits for this run's box process: a window with the box's title
// may still be the last case's, on a server slow to take it down.
TEST_F(BrokenGenerator, EndedWhileTheBoxIsUpTheProgramTakesTheBoxWithIt) {
  DesktopWindows desktop(display.name);
  ASSERT_TRUE(desktop.connected());
  const struct {
    int signal;
    int exitCode;  // -1: killed
  } cases[] = {{SIGTERM, 100}, {SIGINT, 100}, {SIGKILL, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    std::vector<pid_t> boxProcesses;
    ProgramRun r = run(2 * RUN_SECONDS, [&](pid_t pid) {
      if (!boxProcesses.empty() || desktop.titled(BOX_TITLE_END).empty()) return;
      boxProcesses = box_processes(pid);
      if (!boxProcesses.empty()) kill(pid, c.signal);
    });
    ASSERT_FALSE(boxProcesses.empty()) << "no box came up\n" << r.log;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.log;
    if (c.exitCode == 100) {
      EXPECT_TRUE(in_order(r.log, {"ERROR: generator 'pcgen/tree' failed", "closing...", "closed all systems"}));
    }
    for (pid_t box : boxProcesses) {
      if (process_ends(box)) continue;
      ADD_FAILURE() << "box process " << box << " still runs";
      kill(box, SIGKILL);  // it would hold the test's output open
    }
  }
}

}  // namespace
