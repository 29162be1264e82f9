// A close the user asks for ends the real program cleanly on a busy machine:
// exit code 0 and the shutdown's lines, within the workers' 3-second limit.
#include <gtest/gtest.h>

#include "busyCores.h"
#include "programRun.h"

using namespace program_run;

namespace {

constexpr int RUN_SECONDS = 240;

void expect_clean_close(const ProgramRun& r) {
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
  EXPECT_EQ(r.log.find("timed out while stopping worker threads"), std::string::npos) << r.log;
}

// Erosion alone runs for seconds here: the worker generating the world gives
// it up, and the half-made world is never finished or entered.
TEST(BusyClose, AClosePartWayThroughAGenerationEndsCleanly) {
  ProgramHome folder("qy_busy_close_gen_", PROGRAM_DIR);
  BusyCores busy;
  ProgramRun r = folder.run("quelmar", {"-win", "-360", "-gfx-low", "-start", "arena"}, "world gen phase shape",
                            RUN_SECONDS);
  expect_clean_close(r);
  EXPECT_TRUE(in_order(r.log, {"closing...", "gives up task \"wgen main\" for the close",
                               "stopped all worker threads"}));
  EXPECT_EQ(r.log.find("generated world in"), std::string::npos) << r.log;
}

}  // namespace
