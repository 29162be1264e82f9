// How long closing the task system takes: starts it, lets its workers run a
// few batches of tasks and then idle while the main thread works alone, as a
// tool's run does before it ends,
// closes it, and again, many times. Prints each tenth of the rounds' slowest
// close and, at the end, the slowest of all. Meant for a busy machine, e.g.
//   taskset -c 6,7 with-busy-cores -n 200 task_close_bench 200
// A close that times out ends the program with code 100, as in the game.
// With PROCESSES > 1 that many processes close at once, as several tools
// ending together; it prints the slowest close of all and how many of them
// ended with 100 (there must be none). With BATCHES 0 and IDLE_MS 0 each close
// comes right after the start, as a tool's run that fails at once ends, while
// a loaded machine keeps the workers in their start:
//   taskset -c 6,7 with-busy-cores -n 300 task_close_bench 20 8 0 6 0
// Usage: task_close_bench [ROUNDS [THREADS [IDLE_MS [PROCESSES [BATCHES]]]]]
#include <sys/wait.h>
#include <unistd.h>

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

struct Rounds {
  int rounds, threads, idleMs, batches;
};

double close_ms(const Rounds& r) {
  main_thread_id = std::thread::id();  // the system starts again on the same thread
  init_multi_task(r.threads);
  for (int i = 0; i < r.batches; i++) run_batch(200);
  work_alone(r.idleMs);
  auto start = Clock::now();
  close_multi_task();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int arg(int argc, char** argv, int i, int fallback) { return argc > i ? atoi(argv[i]) : fallback; }

struct Figures {
  double slowest = 0, mean = 0;
};

Figures run_rounds(const Rounds& r, bool quiet) {
  double slowest = 0, part = 0, total = 0;
  for (int i = 1; i <= r.rounds; i++) {
    double ms = close_ms(r);
    slowest = std::max(slowest, ms), part = std::max(part, ms), total += ms;
    if (!quiet && i % std::max(r.rounds / 10, 1) == 0) {
      printf("rounds up to %4d: slowest close %8.2f ms\n", i, part);
      fflush(stdout);
      part = 0;
    }
  }
  return {slowest, total / r.rounds};
}

// Each process's figures come back through a pipe; its log goes nowhere.
int run_processes(int processes, const Rounds& r) {
  int fds[2];
  if (pipe(fds) != 0) return 1;
  fflush(stdout);
  for (int p = 0; p < processes; p++)
    if (fork() == 0) {
      if (!freopen("/dev/null", "w", stdout)) _exit(1);
      Figures f = run_rounds(r, true);
      if (write(fds[1], &f, sizeof f) != sizeof f) _exit(1);
      _exit(0);
    }
  close(fds[1]);
  int timedOut = 0, failed = 0, status;
  while (wait(&status) > 0)
    if (WIFEXITED(status) && WEXITSTATUS(status) == 100)
      timedOut++;
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      failed++;
  Figures all, f;
  int reported = 0;
  for (; read(fds[0], &f, sizeof f) == sizeof f; reported++)
    all.slowest = std::max(all.slowest, f.slowest), all.mean += f.mean;
  printf("%d processes, %d closes each of %d workers after %d batches and %d ms idle: slowest %.2f ms, "
         "mean %.2f ms; exits 100: %d, other failures: %d\n",
         processes, r.rounds, r.threads - 1, r.batches, r.idleMs, all.slowest, reported ? all.mean / reported : 0.0,
         timedOut, failed);
  return timedOut || failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  init_timer();  // as the game does first: log lines are stamped with the time since
  Rounds r{arg(argc, argv, 1, 100), arg(argc, argv, 2, 8), arg(argc, argv, 3, 200), arg(argc, argv, 5, 3)};
  int processes = arg(argc, argv, 4, 1);
  if (processes > 1) return run_processes(processes, r);
  Figures f = run_rounds(r, false);
  printf("%d closes of %d workers after %d batches and %d ms idle: slowest %.2f ms, mean %.2f ms\n", r.rounds,
         r.threads - 1, r.batches, r.idleMs, f.slowest, f.mean);
  return 0;
}
