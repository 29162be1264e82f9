// The tool ends cleanly on a busy machine: its close must not time out on
// task threads that get only a sliver of each processor.
#include "busyCores.h"
#include "worldgenRun.h"

namespace {

TEST(WorldgenEnd, OnBusyCoresTheToolEndsWithoutATimedOutClose) {
  BusyCores busy;
  std::string out = run_worldgen("8", "sandbox", "7", 20);
  EXPECT_EQ(out.find("timed out"), std::string::npos) << out;
}

}  // namespace
