// The behaviour cases under cases/ (their README says where they come from):
// each script, run by the `sq` runner from that folder, prints exactly its .out
// (stdout and stderr together), byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string run_case(const std::filesystem::path& nut) {
  std::string cmd = "cd '" + nut.parent_path().string() + "' && '" + SQ_RUNNER + "' '" + nut.filename().string() +
                    "' 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SqCases, EachScriptPrintsItsRecordedOutput) {
  const char* cases[] = {"c01_arith_errors", "c02_slot_errors",    "c03_caught_errors",
                         "c04_class_rules",  "c05_regexp",         "c06_compile_errors",
                         "c07_debughook",    "c08_conversions",    "c09_threads"};
  const std::filesystem::path dir = SQ_CASES_DIR;
  for (const char* name : cases) {
    std::string expected = read_file(dir / (std::string(name) + ".out"));
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(run_case(dir / (std::string(name) + ".nut")), expected) << name;
  }
}

}  // namespace
