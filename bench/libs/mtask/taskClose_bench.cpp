// How long closing the task system takes: starts it, lets its workers run a
// few batches of tasks and then idle while the main thread works alone, as a
// tool's run does before it ends,
// closes it, and again, many times. Prints each tenth of the rounds' slowest
// close and, at the end, the slowest of all. Meant for a busy machine, e.g.
//   taskset -c 6,7 with-busy-cores -n 200 task_close_bench 200
// A close past the 3 s limit ends the program with code 100, as in the game.
// Usage: task_close_bench [ROUNDS [THREADS [IDLE_MS]]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "misc/qy_time.h"
#include "mtask/multiTask.h"

namespace {

using Clock = std::chrono::steady_clock;

void run_batch(int count) {
  DummyTask root("close bench root");
  for (int i = 0; i < count; i++) root.addSub(new FuncTask("close bench", [](FuncTask*) { return MultiTask::KILL; }));
  root.schedule();
  while (!root.isFinished()) MultiTask::processTasks(false, 0);
}

// The main thread's own work while the workers idle, as a tool writes its
// pictures before it ends.
void work_alone(int ms) {
  volatile unsigned sink = 0;
  for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;)
    for (int i = 0; i < 10000; i++) sink = sink * 31 + i;
}

double close_ms(int threads, int idleMs) {
  main_thread_id = std::thread::id();  // the system starts again on the same thread
  init_multi_task(threads);
  for (int i = 0; i < 3; i++) run_batch(200);
  work_alone(idleMs);
  auto start = Clock::now();
  close_multi_task();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int arg(int argc, char** argv, int i, int fallback) { return argc > i ? atoi(argv[i]) : fallback; }

}  // namespace

int main(int argc, char** argv) {
  init_timer();  // as the game does first: log lines are stamped with the time since
  int rounds = arg(argc, argv, 1, 100);
  int threads = arg(argc, argv, 2, 8);
  int idleMs = arg(argc, argv, 3, 200);
  double slowest = 0, part = 0, total = 0;
  for (int r = 1; r <= rounds; r++) {
    double ms = close_ms(threads, idleMs);
    slowest = std::max(slowest, ms), part = std::max(part, ms), total += ms;
    if (r % std::max(rounds / 10, 1) == 0) {
      printf("rounds up to %4d: slowest close %8.2f ms\n", r, part);
      fflush(stdout);
      part = 0;
    }
  }
  printf("%d closes of %d workers after %d ms idle: slowest %.2f ms, mean %.2f ms\n", rounds, threads - 1, idleMs,
         slowest, total / rounds);
  return 0;
}
