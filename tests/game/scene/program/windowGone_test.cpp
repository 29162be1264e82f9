// The real program's window taken away from outside on an X desktop of its
// own: destroyed (as `xdotool windowclose` does), or its program's connection
// closed (as a window manager or `xkill` kills a client), in the menu, while
// the program starts or in play. The program ends as if the window had been
// closed.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktopWindows.h"
#include "instantDestroyer.h"
#include "programRun.h"
#include "virtualDisplay.h"

using namespace program_run;

namespace {

// Only against a true hang: the sanitizer build on a loaded machine takes
// minutes to start. Each run waits for its process's end.
constexpr int OUTER_LIMIT_S = 600;

std::string last_line(const std::string& log) {
  size_t end = log.find_last_not_of('\n');
  if (end == std::string::npos) return "(empty log)";
  size_t start = log.rfind('\n', end);
  return log.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// A program run with the time it took, and how it ended, for a failure message.
struct TimedRun {
  ProgramRun run;
  std::chrono::steady_clock::duration took;

  std::string ending() const {
    std::string at = "; its log stopped at \"" + last_line(run.log) + "\"";
    if (run.exitCode >= 0) return "it ended with " + std::to_string(run.exitCode) + at;
    if (took >= std::chrono::seconds(OUTER_LIMIT_S))
      return "it had not ended at the outer limit of " + std::to_string(OUTER_LIMIT_S) + " s" + at;
    return "a signal killed it" + at;
  }
};

TimedRun timed(const std::function<ProgramRun()>& run) {
  auto start = std::chrono::steady_clock::now();
  ProgramRun r = run();
  return {r, std::chrono::steady_clock::now() - start};
}

TEST(WindowGone, AWindowTakenAwayFromOutsideEndsTheProgramLikeAClose) {
  VirtualDisplay display("1280x720x24", true);
  ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
  ASSERT_TRUE(display.windowManaged) << "no openbox (scripts/setup installs it)";
  DesktopWindows desktop(display.name);
  ASSERT_TRUE(desktop.connected());
  const struct {
    const char* how;
    void (DesktopWindows::*takeAway)(Window);
  } ways[] = {{"destroyed", &DesktopWindows::destroy}, {"client killed", &DesktopWindows::killClient}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    ProgramHome folder("qy_window_gone_", PROGRAM_DIR);
    // The menu's world is made at once, so the window is taken away from a program in its menu.
    folder.replaceFile("gen/main.nut", read_file(fs::path(PROGRAM_DIR) / "gen/main.nut") +
                                           "\nfunction generate_world(name) {}\n");
    bool generated = false, taken = false;
    TimedRun t = timed([&] {
      return folder.run("quelmar", {"-win", "-gfx-low"}, nullptr, OUTER_LIMIT_S,
                        {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display.name}}, [&](pid_t) {
                          generated = generated || folder.readLog().find("generated world in") != std::string::npos;
                          if (taken || !generated) return;
                          std::vector<Window> w = desktop.titled("BUILD 5e21b0d9a3f4");
                          if (w.size() != 1) return;
                          (desktop.*way.takeAway)(w[0]);
                          taken = true;
                        });
    });
    const ProgramRun& r = t.run;
    ASSERT_TRUE(generated) << "the menu's world was never generated: " << t.ending() << "\n" << r.log;
    ASSERT_TRUE(taken) << "the program's window never came to the desktop: " << t.ending() << "\n" << r.log;
    EXPECT_EQ(r.exitCode, 0) << "after its window was taken away " << t.ending() << "\n" << r.log;
    EXPECT_TRUE(in_order(r.log, shutdown_lines));
    EXPECT_EQ(r.log.find("failed ASSERT"), std::string::npos) << r.log;
  }
}

// What `run`, and the processes it starts, write to the standard error.
std::string standard_error_of(const std::function<void()>& run) {
  fs::path file = fs::temp_directory_path() / ("qy_window_gone_err_" + std::to_string(getpid()));
  fflush(stderr);
  int saved = dup(2);
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  close(fd);
  run();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text = read_file(file);
  fs::remove(file);
  return text;
}

// Whenever it comes while the program starts, a window destroyed from outside
// ends the program as a close does, within seconds: no X error, no assertion,
// no error box, no wait for good.
TEST(WindowGone, AWindowDestroyedWhileTheProgramStartsEndsItLikeAClose) {
  const struct {
    const char* how;
    InstantDestroyer::Moment moment;
    bool windowManager;
  } ways[] = {
      // The program's window as soon as it is made. A window manager's frames
      // would be destroyed too.
      {"each window as it is made", InstantDestroyer::MADE, false},
      // The program has asked for its window to be shown and goes on to make
      // its device; shown, the window is the manager's to map.
      {"the window as the window manager frames it", InstantDestroyer::TAKEN, true},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    VirtualDisplay display("1280x720x24", way.windowManager);
    ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
    ASSERT_EQ(display.windowManaged, way.windowManager) << "no openbox (scripts/setup installs it)";
    ProgramHome folder("qy_window_gone_start_", PROGRAM_DIR);
    InstantDestroyer destroyer(display.name, way.moment);
    ASSERT_TRUE(destroyer.ready);
    TimedRun t;
    std::string err = standard_error_of([&] {
      t = timed([&] {
        return folder.run("quelmar", {"-win", "-360", "-gfx-low"}, nullptr, OUTER_LIMIT_S,
                          {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display.name}});
      });
    });
    const ProgramRun& r = t.run;
    EXPECT_GE(destroyer.stop(), 1);
    EXPECT_EQ(r.exitCode, 0) << t.ending() << "\n" << err << r.log;
    EXPECT_TRUE(in_order(r.log, shutdown_lines));
    EXPECT_EQ(err.find("X Error"), std::string::npos) << err;
    EXPECT_EQ(err.find("X error"), std::string::npos) << err;
    EXPECT_EQ((err + r.log).find("failed ASSERT"), std::string::npos) << err << r.log;
  }
}

// A program's connection closed from outside (as `xkill` does, a root
// property's change still queued to it) at moments of its start-up and in
// play ends it as a close does: the shutdown's lines, the settings saved, no
// crash report, no X error, and nothing asked of the lost display (SDL's
// event code read its missing answers as names and crashed).
TEST(WindowGone, AConnectionKilledAtAnyMomentEndsTheProgramLikeAClose) {
  const struct {
    const char* moment;
    const char* logLine;  // killed once the log holds it, else as the window manager frames the window
    std::vector<const char*> args;
  } moments[] = {
      {"as its window is framed", nullptr, {}},
      {"while the font is made", "font scale", {}},
      {"while the atlas is built", "building atlas", {}},
      {"in play", "generated world in", {"-start", "arena"}},
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(m.moment);
    bool framed = !m.logLine;
    VirtualDisplay display("1280x720x24", framed);
    ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
    ASSERT_EQ(display.windowManaged, framed) << "no openbox (scripts/setup installs it)";
    DesktopWindows desktop(display.name);
    ASSERT_TRUE(desktop.connected());
    ProgramHome folder("qy_connection_killed_", PROGRAM_DIR);
    folder.replaceFile("gen/main.nut", read_file(fs::path(PROGRAM_DIR) / "gen/main.nut") +
                                           "\nfunction generate_world(name) {}\n");
    std::vector<const char*> args = {"-win", "-360", "-gfx-low"};
    args.insert(args.end(), m.args.begin(), m.args.end());
    std::optional<InstantDestroyer> killer;
    if (framed) killer.emplace(display.name, InstantDestroyer::TAKEN, InstantDestroyer::KILL_CLIENT);
    ASSERT_TRUE(!killer || killer->ready);
    bool killed = false;
    const std::vector<std::pair<const char*, std::string>> env = {{"SDL_VIDEODRIVER", "x11"},
                                                                   {"DISPLAY", display.name}};
    TimedRun t = timed([&] {
      return folder.run("quelmar", args, nullptr, OUTER_LIMIT_S, env, [&](pid_t) {
        if (killed || !m.logLine || folder.readLog().find(m.logLine) == std::string::npos) return;
        std::vector<Window> w = desktop.titled("BUILD 5e21b0d9a3f4");
        if (w.size() == 1) desktop.killClient(w[0]), killed = true;
      });
    });
    const ProgramRun& r = t.run;
    if (killer) killed = killer->stop() == 1;
    EXPECT_TRUE(killed) << "never killed: " << t.ending() << "\n" << r.log;
    EXPECT_EQ(r.exitCode, 0) << t.ending() << "\n" << r.err << r.log;
    EXPECT_NE(r.err.find("lost the connection to the X display"), std::string::npos) << r.err;
    EXPECT_TRUE(in_order(r.log, shutdown_lines));
    EXPECT_TRUE(fs::exists(folder.userFolder() / "settings.cfg")) << "settings not saved";
    EXPECT_EQ(r.log.find("Exception"), std::string::npos) << r.log;
    EXPECT_EQ(r.err.find("X Error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("X error"), std::string::npos) << r.err;
    EXPECT_EQ(sanitizer_report(r.err), "");
  }
}

}  // namespace
