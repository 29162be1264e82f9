// A world generated from a seed by the sample world script is the same bytes
// whatever the number of task threads, and the same as the pinned hashes in
// every build type; another seed gives another world. Each world is made by the
// headless world tool in a process of its own; the serial run leaves its
// pictures in build/test-output/world-main-menu.
#include <gtest/gtest.h>

#include <string>

#include "worldgenRun.h"

namespace {

// The main menu's world of seed 7: after generation and after 20 fluid steps.
const char* const PINNED_GENERATED = "f19b981c925f0f57";
const char* const PINNED_STEPPED = "55b716666644ae7b";

struct Hashes {
  std::string generated, stepped;  // "all" after generation and after 20 fluid steps
};

std::string field(const std::string& out, const std::string& line) {
  size_t at = out.find(line);
  if (at == std::string::npos) return "missing: " + line;
  size_t all = out.find(" all ", at);
  return out.substr(all + 5, 16);
}

Hashes run_tool(const char* threads, const char* seed, std::string dir = "") {
  std::string out = run_worldgen(threads, "mainMenu", seed, 20, dir);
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
