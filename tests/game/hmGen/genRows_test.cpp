// The generators' row loop over the task system.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "genCommon.h"
#include "mtask/multiTask.h"

namespace {

using namespace std::chrono_literals;

// A close during a world's generation gives every worker in its rows up
// before the next row, not only at the end of a chunk (whose 32 slow rows
// would hold the close for seconds).
TEST(GenRows, ACloseGivesEveryWorkerUpBeforeItsNextRow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        init_multi_task(4);
        static std::atomic<int> rows{0};
        (new FuncTask("generates", [](FuncTask*) {
          StoppableWork stoppable;
          for_gen_rows([](int z0, int z1) {
            for (int z = z0; z < z1; z++) {
              rows++;
              std::this_thread::sleep_for(200ms);
            }
          });
          return MultiTask::KILL;
        }))->schedule();
        while (rows < 3) std::this_thread::yield();
        close_multi_task();
        fflush(nullptr);
        _exit(rows < HMAP_SIZE ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
