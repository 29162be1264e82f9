// The behaviour cases under cases/ (their README says where they come from):
// each script, run by the `sq` runner from that folder, prints exactly its .out,
// byte for byte: stdout and stderr together, or stdout alone where a .err holds
// what goes to stderr.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// stdout, and stderr after it or into `errFile` when one is given.
std::string run_case(const std::filesystem::path& nut, const std::string& errFile) {
  std::string cmd = "cd '" + nut.parent_path().string() + "' && '" + SQ_RUNNER + "' '" + nut.filename().string() +
                    "' 2>" + (errFile.empty() ? "&1" : "'" + errFile + "'");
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
  const char* cases[] = {"c01_arith_errors",           "c02_slot_errors",       "c03_caught_errors",
                         "c04_class_rules",            "c05_regexp",            "c06_compile_errors",
                         "c07_debughook",              "c08_conversions",       "c09_threads",
                         "c10_native_boundary_errors", "c11_metamethod_errors", "c12_sort_errors",
                         "c13_debughook_more"};
  const std::filesystem::path dir = SQ_CASES_DIR;
  for (const char* name : cases) {
    std::string expected = read_file(dir / (std::string(name) + ".out"));
    ASSERT_FALSE(expected.empty()) << name;
    std::filesystem::path err = dir / (std::string(name) + ".err");
    if (!std::filesystem::exists(err)) {
      EXPECT_EQ(run_case(dir / (std::string(name) + ".nut"), ""), expected) << name;
      continue;
    }
    std::string errFile = testing::TempDir() + "sq_case_" + name + ".err";
    EXPECT_EQ(run_case(dir / (std::string(name) + ".nut"), errFile), expected) << name;
    EXPECT_EQ(read_file(errFile), read_file(err)) << name;
  }
}

}  // namespace
