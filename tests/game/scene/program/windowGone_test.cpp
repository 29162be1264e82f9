// The real program's window taken away from outside on an X desktop of its
// own: destroyed (as `xdotool windowclose` does), or its program's connection
// closed (as a window manager kills a client). The program ends as if the
// window had been closed.
#include <gtest/gtest.h>

#include "desktopWindows.h"
#include "programRun.h"
#include "virtualDisplay.h"

using namespace program_run;

namespace {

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
    bool taken = false;
    ProgramRun r = folder.run("quelmar", {"-win", "-gfx-low"}, nullptr, 120,
                              {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display.name}}, [&](pid_t) {
                                if (taken || folder.readLog().find("generated world in") == std::string::npos) return;
                                std::vector<Window> w = desktop.titled("BUILD 5e21b0d9a3f4");
                                if (w.size() != 1) return;
                                (desktop.*way.takeAway)(w[0]);
                                taken = true;
                              });
    ASSERT_TRUE(taken) << r.log;
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(in_order(r.log, shutdown_lines));
    EXPECT_EQ(r.log.find("failed ASSERT"), std::string::npos) << r.log;
  }
}

}  // namespace
