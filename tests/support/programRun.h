// The real program run in child processes by tests: each test gets a program
// folder of its own (hard links to the built one, so files can be swapped, and
// a copy of the shader cache, which the program rewrites in place) and a
// temporary user folder, under the offscreen video driver.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace program_run {

namespace fs = std::filesystem;

struct ProgramRun {
  int exitCode = -1;  // -1: killed, or no exit within the time
  bool timedOut = false;  // killed at the run's limit
  std::string log;    // the run's log.txt
  std::string err;    // its standard error, also passed on to the test's
};

inline std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The program takes a cached shader older than its source for stale: a copy
// stamped with the time of copying would pass off a stale one as fresh.
inline void copy_keeping_times(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const fs::directory_entry& e : fs::directory_iterator(from)) {
    fs::path copy = to / e.path().filename();
    if (e.is_directory()) {
      copy_keeping_times(e.path(), copy);
      continue;
    }
    fs::copy_file(e.path(), copy);
    fs::last_write_time(copy, e.last_write_time());
  }
}

// `home` holds "program" (the copy of `built`) and "user" (the XDG data home).
class ProgramHome {
 public:
  fs::path home, program;

  ProgramHome(const char* prefix, const fs::path& built)
      : home(fs::temp_directory_path() / (prefix + std::to_string(getpid()))), program(home / "program") {
    fs::remove_all(home);
    fs::create_directories(home / "user");
    fs::copy(built, program, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    fs::remove_all(program / "cache");
    if (fs::exists(built / "cache")) copy_keeping_times(built / "cache", program / "cache");
  }
  ~ProgramHome() { fs::remove_all(home); }
  ProgramHome(const ProgramHome&) = delete;
  ProgramHome& operator=(const ProgramHome&) = delete;

  fs::path userFolder() const { return home / "user" / "QuelmarWorlds"; }
  // Gives a program file new text, leaving the built file it links to alone.
  void replaceFile(const fs::path& relative, const std::string& text) const {
    fs::remove(program / relative);
    std::ofstream(program / relative, std::ios::binary) << text;
  }
  // Worlds eroded by a tenth of the droplets, for checks that hold on any
  // world: on two busy cores erosion was half to two thirds of a world's
  // generation and about a third of a run.
  void erodeLess() const {
    replaceFile("gen/recipes.nut", read_file(program / "gen/recipes.nut") + R"(
full_world_recipe <- world_recipe
function world_recipe(name) {
  local r = full_world_recipe(name)
  r.droplets = r.droplets / 10
  return r
}
)");
  }
  std::string readLog() const { return read_file(userFolder() / "log.txt"); }
  fs::path errorPath() const { return home / "stderr.txt"; }

  // Runs program/`exe` with `args` and the extra environment until it exits,
  // or until its log holds `until` (then a termination signal closes it), or
  // until `seconds` pass (then it is killed). `watch` is called with the
  // process id every 50 ms while it runs.
  ProgramRun run(const char* exe, std::vector<const char*> args, const char* until, int seconds,
                 const std::vector<std::pair<const char*, std::string>>& env = {},
                 const std::function<void(pid_t)>& watch = {}) const {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_DATA_HOME", (home / "user").c_str(), 1);
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
      for (const auto& [name, value] : env) setenv(name, value.c_str(), 1);
      unsetenv("QY_TEST");
      signal(SIGINT, SIG_DFL);  // as a terminal starts it, though the test runner may ignore it
      std::string path = (program / exe).string();
      args.insert(args.begin(), path.c_str());
      args.push_back(nullptr);
      if (!freopen("/dev/null", "w", stdout) || !freopen(errorPath().c_str(), "w", stderr)) _exit(126);
      execv(path.c_str(), const_cast<char**>(args.data()));
      _exit(127);
    }
    ProgramRun r;
    int status = 0;
    bool closing = false;
    auto start = std::chrono::steady_clock::now();
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        r.timedOut = true;
        return ended(r);
      }
      if (!closing && until && readLog().find(until) != std::string::npos) {
        kill(pid, SIGTERM);
        closing = true;
      }
      if (watch) watch(pid);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ended(r);
  }

 private:
  ProgramRun& ended(ProgramRun& r) const {
    r.log = readLog();
    r.err = read_file(errorPath());
    fputs(r.err.c_str(), stderr);
    return r;
  }
};

// The first report of AddressSanitizer, UndefinedBehaviorSanitizer or
// ThreadSanitizer in a run's standard error, from its first line on; empty
// when there is none. Without it a ThreadSanitizer report showed only as the
// run's exit code.
inline std::string sanitizer_report(const std::string& err) {
  size_t at = std::min({err.find("ERROR: AddressSanitizer"), err.find(": runtime error: "),
                        err.find("WARNING: ThreadSanitizer: "), err.find("FATAL: ThreadSanitizer: ")});
  if (at == std::string::npos) return {};
  size_t line = err.rfind('\n', at);
  return err.substr(line == std::string::npos ? 0 : line + 1);
}

// Each line found after the previous one.
inline ::testing::AssertionResult in_order(const std::string& log, const std::vector<std::string>& lines) {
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
inline fs::path write_folder(const std::string& log) {
  const std::string key = "physfs write dir: ";
  size_t at = log.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  return log.substr(at, log.find('\n', at) - at);
}

inline const std::vector<std::string> shutdown_lines = {"closing...", "closed scene", "closed all systems"};

}  // namespace program_run
