#include "misc/qy_profiler.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "misc/qy_profilerListener.h"

namespace {

// What the listener saw, as "+name@depth" and "-@depth".
thread_local std::vector<std::string> seen;

const ProfilerListener recorder = {
    [](const char* name, uint32_t, int depth) { seen.push_back("+" + std::string(name) + "@" + std::to_string(depth)); },
    [](int depth) { seen.push_back("-@" + std::to_string(depth)); }};

TEST(Profiler, AListenerSeesNestedBlocksWithTheirDepthsOnEveryThread) {
  seen.clear();
  profiler_set_listener(&recorder);
  {
    ProfilerBlock outer("outer", 0);
    { ProfilerBlock inner("inner", 0); }
  }
  std::vector<std::string> other;
  std::thread([&other] {
    { ProfilerBlock b("worker", 0); }
    other = seen;
  }).join();
  profiler_set_listener(nullptr);
  { ProfilerBlock unheard("unheard", 0); }
  EXPECT_EQ(seen, (std::vector<std::string>{"+outer@1", "+inner@2", "-@2", "-@1"}));
  EXPECT_EQ(other, (std::vector<std::string>{"+worker@1", "-@1"}));
  EXPECT_EQ(profiler_block_depth(), 0);
}

}  // namespace
