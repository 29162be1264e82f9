// A close the user asks for ends the real program cleanly on a busy machine:
// exit code 0 and the shutdown's lines, within the workers' 3-second limit,
// whether the close comes during the start-up, while a world is generated or
// in play, with the window active or inactive.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <functional>

#include "busyCores.h"
#include "desktopWindows.h"
#include "programRun.h"
#include "virtualDisplay.h"

using namespace program_run;

namespace {

// Only a hung program comes near it: in the sanitizer build beside a loaded
// machine's other work a run went past 240 s before its close was asked for.
constexpr int BUSY_CLOSE_SECONDS = 1200;

void expect_clean_close(const ProgramRun& r) {
  ASSERT_FALSE(r.timedOut) << "no end within " << BUSY_CLOSE_SECONDS << " s\n" << r.log;
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
  EXPECT_EQ(r.log.find("timed out while stopping worker threads"), std::string::npos) << r.log;
}

// The new game's start, queued to run when safe, must never run after the
// close took its world script away: the start-up stops at its next file or
// shader and nothing it queued runs.
TEST(BusyClose, ACloseDuringTheStartUpStopsItCleanly) {
  ProgramHome folder("qy_busy_close_start_", PROGRAM_DIR);
  BusyCores busy;
  ProgramRun r = folder.run("quelmar", {"-win", "-360", "-gfx-low", "-start", "arena"}, "Graphics quality:",
                            BUSY_CLOSE_SECONDS);
  expect_clean_close(r);
  EXPECT_TRUE(in_order(r.log, {"start-up stopped: the program was asked to end", "closing..."}));
  EXPECT_EQ(r.log.find("total start-up time"), std::string::npos) << r.log;
}

// Erosion alone runs for seconds here: the worker generating the world gives
// it up, and the half-made world is never finished or entered.
TEST(BusyClose, AClosePartWayThroughAGenerationEndsCleanly) {
  ProgramHome folder("qy_busy_close_gen_", PROGRAM_DIR);
  BusyCores busy;
  ProgramRun r = folder.run("quelmar", {"-win", "-360", "-gfx-low", "-start", "arena"}, "world gen phase shape",
                            BUSY_CLOSE_SECONDS);
  expect_clean_close(r);
  EXPECT_TRUE(in_order(r.log, {"closing...", "gives up task \"wgen main\" for the close",
                               "stopped all worker threads"}));
  EXPECT_EQ(r.log.find("generated world in"), std::string::npos) << r.log;
}

// Whether this process may lower the program's priority and raise it again,
// as the program does for an inactive window.
bool priority_returns_to_normal() {
  rlimit r;
  return geteuid() == 0 || (getrlimit(RLIMIT_NICE, &r) == 0 && (r.rlim_cur == RLIM_INFINITY || r.rlim_cur >= 20));
}

// Runs the program on a desktop with busy cores, iconifies its window once
// `ready` holds and sends SIGTERM as soon as the window's going inactive has
// put the program at idle priority.
ProgramRun close_when_idle(ProgramHome& folder, const std::function<bool()>& ready) {
  VirtualDisplay display("1280x720x24", true);
  if (display.name.empty() || !display.windowManaged) {
    ADD_FAILURE() << "no Xvfb with openbox (scripts/setup installs them)";
    return {};
  }
  DesktopWindows desktop(display.name);
  if (!desktop.connected()) {
    ADD_FAILURE() << "no connection to " << display.name;
    return {};
  }
  BusyCores busy;
  bool iconified = false, idle = false;
  ProgramRun r = folder.run(
      "quelmar", {"-win", "-360", "-gfx-low", "-start", "arena"}, nullptr, BUSY_CLOSE_SECONDS,
      {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display.name}}, [&](pid_t pid) {
        if (idle || !ready()) return;
        if (!iconified) {
          std::vector<Window> w = desktop.titled("BUILD 5e21b0d9a3f4");
          if (w.size() != 1) return;
          desktop.iconify(w[0]);
          iconified = true;
        }
        if (getpriority(PRIO_PROCESS, id_t(pid)) != 19) return;
        idle = true;
        kill(pid, SIGTERM);
      });
  EXPECT_TRUE(idle) << "the window did not go inactive\n" << r.log;
  return r;
}

// A window that lost the focus puts the program at idle priority; its close
// must not crawl behind the machine's other work.
TEST(BusyClose, AnInactiveWindowClosedInPlayEndsCleanly) {
  if (!priority_returns_to_normal()) GTEST_SKIP() << "the program keeps its priority for an inactive window here";
  ProgramHome folder("qy_busy_close_play_", PROGRAM_DIR);
  // A world made at once: play is what is closed here.
  folder.replaceFile("gen/main.nut",
                     read_file(fs::path(PROGRAM_DIR) / "gen/main.nut") + "\nfunction generate_world(name) {}\n");
  ProgramRun r =
      close_when_idle(folder, [&] { return folder.readLog().find("generated world in") != std::string::npos; });
  expect_clean_close(r);
}

// The whole start-up would otherwise run on at idle priority before the close.
TEST(BusyClose, AnInactiveWindowClosedDuringTheStartUpEndsCleanly) {
  if (!priority_returns_to_normal()) GTEST_SKIP() << "the program keeps its priority for an inactive window here";
  ProgramHome folder("qy_busy_close_start_inactive_", PROGRAM_DIR);
  ProgramRun r = close_when_idle(folder, [] { return true; });
  expect_clean_close(r);
  EXPECT_TRUE(in_order(r.log, {"start-up stopped: the program was asked to end", "closing..."}));
}

}  // namespace
