// The headless world tool run in a process of its own, its output kept.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

// The pictures go to `dir`; without one to a scratch folder removed after.
// A failed run or a script error fails the calling test.
inline std::string run_worldgen(const char* threads, const char* mode, const char* seed, int steps,
                                std::string dir = "") {
  bool scratch = dir.empty();
  if (scratch) dir = (std::filesystem::temp_directory_path() / ("qy_worldgen_" + std::to_string(getpid()))).string();
  std::string cmd = std::string("QY_TASK_THREADS=") + threads + " " + WORLDGEN_TOOL + " " + mode + " " + seed + " " +
                    std::to_string(steps) + " " + dir + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) {
    EXPECT_EQ(pclose(p), 0) << out;
  }
  if (scratch) std::filesystem::remove_all(dir);
  EXPECT_EQ(out.find("script error"), std::string::npos) << out;
  return out;
}
