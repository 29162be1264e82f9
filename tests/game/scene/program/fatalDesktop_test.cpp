// A fatal error of the real program on an X desktop of its own, full screen,
// with nobody there to answer the error box: the process must still end with
// code 100 and its report.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "programRun.h"

using namespace program_run;

namespace {

// A private X server; its name stays empty when none could be started.
class PrivateDisplay {
 public:
  std::string name;

  PrivateDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display's number once it takes connections.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name = ":" + number;
  }
  ~PrivateDisplay() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

 private:
  pid_t pid = -1;
};

TEST(FatalOnADesktop, NobodyAnswersTheBoxAndTheProgramStillEndsWithCode100) {
  PrivateDisplay display;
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
