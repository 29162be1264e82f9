// An X server of the test's own: Xvfb on the first free display, which it
// names through a pipe once it takes connections. The name stays empty when
// no server could be started. On request openbox manages its windows, as a
// desktop's window manager does.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

class VirtualDisplay {
 public:
  std::string name;
  bool windowManaged = false;  // openbox runs and manages the display's windows

  explicit VirtualDisplay(const char* screen = "1280x720x24", bool windowManager = false) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1), dup2(quiet, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name = ":" + number;
    if (windowManager && !name.empty()) startWindowManager();
  }
  ~VirtualDisplay() {
    stop(wmPid);
    stop(pid);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

 private:
  pid_t pid = -1, wmPid = -1;

  static void stop(pid_t p) {
    if (p <= 0) return;
    kill(p, SIGTERM);
    waitpid(p, nullptr, 0);
  }

  // openbox runs its start-up command once it manages the screen: that
  // command leaves a file, which is waited for. A loaded machine takes well
  // over 10 s to start openbox; the bound only keeps a hung one from holding
  // the test for ever.
  void startWindowManager() {
    std::filesystem::path ready =
        std::filesystem::temp_directory_path() / ("qy_wm_ready_" + std::to_string(getpid()) + name.substr(1));
    std::filesystem::remove(ready);
    std::string startup = "touch " + ready.string();
    wmPid = fork();
    if (wmPid == 0) {
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1), dup2(quiet, 2);
      setenv("DISPLAY", name.c_str(), 1);
      execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
      if ((windowManaged = std::filesystem::exists(ready))) break;
      if (waitpid(wmPid, nullptr, WNOHANG) == wmPid) {  // no openbox, or it failed
        wmPid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::filesystem::remove(ready);
  }
};
