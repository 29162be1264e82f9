// With the main thread alone every task of the build runs on the waiting thread.
#include <gtest/gtest.h>

#include <thread>

#include "broadPhase.h"

namespace {

// Somebody else's long task run while waiting is work, not a stalled build.
TEST(BroadPhaseWait, TimeSpentRunningOtherTasksDoesNotCount) {
  BroadPhase bp;
  DummyTask dummy("BP dummy");
  (new FuncTask("long unrelated work", [](FuncTask*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return MultiTask::KILL;
  }))->schedule();
  dummy.addSub(new FuncTask("build", [](FuncTask*) { return MultiTask::KILL; }));
  dummy.schedule();
  bp.waitForBuild(dummy, 50);
  EXPECT_TRUE(dummy.isFinished());
}

}  // namespace
