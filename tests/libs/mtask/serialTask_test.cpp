// The task system with the main thread alone (QY_TASK_THREADS=1 overrides the
// requested count): every task, common or pinned, runs when the main thread
// calls processTasks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "mtask/multiTask.h"
#include "taskTestUtil.h"

namespace {

using namespace std::chrono_literals;

class SerialEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("QY_TASK_THREADS", "1", 1);
    init_multi_task(8);
  }
  void TearDown() override { close_multi_task(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new SerialEnv);

TEST(SerialTasks, NoWorkers) {
  EXPECT_EQ(task_worker_count.load(), 0);
  EXPECT_EQ(task_current.num, 1);
}

TEST(SerialTasks, CommonTasksWaitForTheMainThreadInOrder) {
  std::vector<int> order;
  DummyTask root("root");
  for (int i = 0; i < 100; i++)
    root.addSub(new FuncTask("step", [&order, i](FuncTask*) {
      order.push_back(i);
      return MultiTask::KILL;
    }, i % 3 ? std::thread::id() : main_thread_id));
  root.schedule();
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(order.empty());
  // Pinned tasks come first, each queue in its own order.
  while (MultiTask::processTasks(true, 0)) {
  }
  EXPECT_EQ(order.size(), 34u);
  run_until_finished(root);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 34; i++) EXPECT_EQ(order[i], 3 * i);
  EXPECT_FALSE(MultiTask::processTasks(false, 0));
}

// A task that ran others while it waited is the thread's running task again
// once they are done: a stuck close or a dump names it.
TEST(SerialTasks, AWaitingTaskIsTheRunningTaskAgainAfterTheTasksItRan) {
  MultiTask* after = nullptr;
  FuncTask outer("outer", [&](FuncTask*) {
    FuncTask inner("inner", [](FuncTask*) { return MultiTask::KEEP; });
    inner.schedule();
    run_until_finished(inner);
    after = task_current[0];
    return MultiTask::KEEP;
  });
  outer.schedule();
  run_until_finished(outer);
  EXPECT_EQ(after, &outer);
  EXPECT_EQ(task_current[0], nullptr);
}

TEST(SerialTasksDeath, CloseWithoutWorkers) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        close_multi_task();
        end_child(0);
      },
      ::testing::ExitedWithCode(0), "stopping 0 worker threads...\n.*stopped all worker threads");
}

TEST(SerialTasksDeath, StartLogLine) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        main_thread_id = std::thread::id();
        init_multi_task(1);
        end_child(task_current.num == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "starting 0 worker threads");
}

}  // namespace
