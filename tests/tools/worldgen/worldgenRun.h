// The headless world tool run in a process of its own, its output kept.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

struct CommandResult {
  int exitCode = -1;
  std::string out;  // standard output and error
};

inline CommandResult run_command(const std::string& cmd) {
  CommandResult r;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  EXPECT_NE(p, nullptr) << cmd;
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The pictures go to `dir`; without one to a scratch folder removed after.
// A failed run or a script error fails the calling test.
inline std::string run_worldgen(const char* threads, const char* mode, const char* seed, int steps,
                                std::string dir = "") {
  bool scratch = dir.empty();
  if (scratch) dir = (std::filesystem::temp_directory_path() / ("qy_worldgen_" + std::to_string(getpid()))).string();
  CommandResult r = run_command(std::string("QY_TASK_THREADS=") + threads + " " + WORLDGEN_TOOL + " " + mode + " " +
                                seed + " " + std::to_string(steps) + " " + dir);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  if (scratch) std::filesystem::remove_all(dir);
  EXPECT_EQ(r.out.find("script error"), std::string::npos) << r.out;
  return r.out;
}
