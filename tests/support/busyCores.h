// A busy machine for the length of a test: the test's thread, and every
// program it starts while this lives, is held to the first `cores` processors
// it may use, and twice as many busy loops as those processors run on them, as
// `taskset` and a loop per half core would. The program then gets a small share
// of each processor, and whatever waits on a schedule shows it.
#pragma once

#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

class BusyCores {
 public:
  explicit BusyCores(int cores = 2) {
    CPU_ZERO(&saved);
    sched_getaffinity(0, sizeof saved, &saved);
    cpu_set_t held;
    CPU_ZERO(&held);
    int n = 0;
    for (int c = 0; c < CPU_SETSIZE && n < cores; c++)
      if (CPU_ISSET(c, &saved)) CPU_SET(c, &held), n++;
    sched_setaffinity(0, sizeof held, &held);  // the loops and forked programs inherit it
    for (int i = 0; i < 2 * n; i++)
      loops.emplace_back([this] {
        while (!stop.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyCores() {
    stop.store(true, std::memory_order_relaxed);
    for (std::thread& t : loops) t.join();
    sched_setaffinity(0, sizeof saved, &saved);
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

 private:
  cpu_set_t saved;
  std::atomic<bool> stop{false};
  std::vector<std::thread> loops;
};
