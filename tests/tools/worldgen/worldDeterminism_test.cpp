// A world generated from a seed by the sample world script is the same bytes
// whatever the number of task threads, and the same as the pinned hashes in
// every build type; another seed gives another world. Each world is made by the
// headless world tool in a process of its own; the serial run leaves its
// pictures in build/test-output/world-main-menu.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The main menu's world of seed 7: after generation and after 20 fluid steps.
const char* const PINNED_GENERATED = "0fd1e3d307670111";
const char* const PINNED_STEPPED = "de4eae9a48565ce0";

struct Hashes {
  std::string generated, stepped;  // "all" after generation and after 20 fluid steps
};

std::string field(const std::string& out, const std::string& line) {
  size_t at = out.find(line);
  if (at == std::string::npos) return "missing: " + line;
  size_t all = out.find(" all ", at);
  return out.substr(all + 5, 16);
}

// The pictures of a run go to `dir`; without one to a scratch folder removed after.
Hashes run_tool(const char* threads, const char* seed, std::string dir = "") {
  bool scratch = dir.empty();
  if (scratch) dir = (std::filesystem::temp_directory_path() / ("qy_worldgen_" + std::to_string(getpid()))).string();
  std::string cmd = std::string("QY_TASK_THREADS=") + threads + " " + WORLDGEN_TOOL + " mainMenu " + seed + " 20 " +
                    dir + " 2>&1";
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
  return {field(out, "after generation:"), field(out, "after 20 fluid steps:")};
}

TEST(WorldDeterminism, SeedAloneDecidesTheWorld) {
  Hashes serial = run_tool("1", "7", TEST_OUTPUT_DIR "/world-main-menu"), parallel = run_tool("8", "7"), other = run_tool("8", "8");
  EXPECT_EQ(serial.generated, parallel.generated);
  EXPECT_EQ(serial.stepped, parallel.stepped);
  EXPECT_EQ(serial.generated, PINNED_GENERATED);
  EXPECT_EQ(serial.stepped, PINNED_STEPPED);
  EXPECT_NE(other.generated, serial.generated);
  EXPECT_NE(serial.stepped, serial.generated);
}

}  // namespace
