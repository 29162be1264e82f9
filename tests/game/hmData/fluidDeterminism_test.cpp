// The fluid step gives the same bytes whatever the number of task threads: the
// fixture terrain stepped 50 times in processes with one thread (the serial twin)
// and with eight must hash alike, and move.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string run_child(const char* threads, int steps) {
  std::string cmd = std::string("QY_TASK_THREADS=") + threads + " " + FLUID_HASH_CHILD + " " + std::to_string(steps);
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) {
    EXPECT_EQ(pclose(p), 0);
  }
  return out;
}

// "HASH <workers> <hash>" among the child's log lines: "<workers> <hash>".
std::string result_of(const std::string& out) {
  size_t at = out.find("HASH ");
  return at == std::string::npos ? out : out.substr(at + 5, out.find('\n', at) - at - 5);
}
std::string hash_of(const std::string& out) { return result_of(out).substr(result_of(out).find(' ') + 1); }

TEST(FluidDeterminism, OneThreadAndEightGiveTheSameLayers) {
  std::string serial = run_child("1", 50), parallel = run_child("8", 50), still = run_child("1", 0);
  ASSERT_EQ(result_of(serial).rfind("0 ", 0), 0u) << serial;  // no workers
  ASSERT_EQ(result_of(parallel).rfind("7 ", 0), 0u) << parallel;
  EXPECT_EQ(hash_of(serial), hash_of(parallel));
  EXPECT_NE(hash_of(serial), hash_of(still));
}

}  // namespace
