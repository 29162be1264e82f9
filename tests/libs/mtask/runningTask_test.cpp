// The calling thread's task, asked where the program may ask it before it
// starts the task system (a fatal error's report, a log line), as well as in
// and outside tasks once it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mtask/multiTask.h"

namespace {

TEST(RunningTask, IsTheCallersTaskAndNullOutsideAnyAndBeforeTheSystemStarts) {
  EXPECT_EQ(running_task(), nullptr) << "before the start";
  init_multi_task(2);
  EXPECT_EQ(running_task(), nullptr) << "on the main thread outside any task";
  std::atomic<MultiTask*> seenOnMain{nullptr}, seenOnWorker{nullptr};
  FuncTask onMain("on main", [&](FuncTask*) {
    seenOnMain = running_task();
    return MultiTask::KEEP;
  }, main_thread_id);
  FuncTask onWorker("on a worker", [&](FuncTask*) {
    seenOnWorker = running_task();
    return MultiTask::KEEP;
  });
  onWorker.schedule();
  while (!onWorker.isFinished()) std::this_thread::yield();
  onMain.schedule();
  while (!onMain.isFinished()) MultiTask::processTasks(true, 0);
  EXPECT_EQ(seenOnMain.load(), &onMain);
  EXPECT_EQ(seenOnWorker.load(), &onWorker);
  EXPECT_EQ(running_task(), nullptr) << "on the main thread after its task";
  close_multi_task();
}

}  // namespace
