// Task overhead: empty tasks per second with every worker and the main thread
// taking work, the cost of one fork-and-join round trip and how soon an idle
// worker takes a task.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "../../benchMain.h"
#include "mtask/multiTask.h"

namespace {

void start_task_system() {
  static bool started = [] {
    init_multi_task(0);
    // The workers must stop before the queues are destroyed at exit.
    std::atexit(close_multi_task);
    return true;
  }();
  (void)started;
}

void wait_for(MultiTask& root) {
  while (!root.isFinished()) MultiTask::processTasks(false, 0);
}

// A batch of empty fire-and-forget tasks under one root.
void BM_empty_tasks(benchmark::State& state) {
  start_task_system();
  const int batch = int(state.range(0));
  for (auto _ : state) {
    DummyTask root("bench root");
    for (int i = 0; i < batch; i++) root.addSub(new FuncTask("empty", [](FuncTask*) { return MultiTask::KILL; }));
    root.schedule();
    wait_for(root);
  }
  state.SetItemsProcessed(state.iterations() * batch);
  state.counters["workers"] = task_worker_count.load();
}
BENCHMARK(BM_empty_tasks)->Arg(1000)->Arg(10000)->UseRealTime();

// One parent that forks a sub-task and waits for it: the scheduling latency.
void BM_fork_join(benchmark::State& state) {
  start_task_system();
  for (auto _ : state) {
    DummyTask root("bench root");
    root.addSub(new FuncTask("empty", [](FuncTask*) { return MultiTask::KILL; }));
    root.schedule();
    wait_for(root);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_fork_join)->UseRealTime();

// How soon an idle worker takes a task the main thread leaves to it, once the
// workers have had nothing to run for a few milliseconds.
void BM_idle_worker_takes_a_task(benchmark::State& state) {
  start_task_system();
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    auto queued = std::chrono::steady_clock::now();
    std::atomic<bool> taken{false};
    FuncTask task("handed over", [&taken](FuncTask*) {
      taken.store(true, std::memory_order_release);
      return MultiTask::KEEP;
    });
    task.schedule();
    while (!taken.load(std::memory_order_acquire)) {
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - queued).count());
    while (!task.isFinished()) {
    }
  }
}
BENCHMARK(BM_idle_worker_takes_a_task)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
