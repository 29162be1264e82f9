// A fatal error of the real program on an X desktop of its own, full screen,
// with nobody there to answer the error box: the process must still end with
// code 100 and its report.
#include <gtest/gtest.h>

#include "programRun.h"
#include "virtualDisplay.h"

using namespace program_run;

namespace {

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

}  // namespace
