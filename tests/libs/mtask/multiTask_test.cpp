// State sequences of single tasks. Tasks pinned to the main thread run only when
// the test's thread calls processTasks, so their states can be watched step by
// step although three workers are running.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <link.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include "misc/qy_errors.h"
#include "misc/qy_profiler.h"
#include "misc/qy_profilerListener.h"
#include "misc/qy_time.h"
#include "mtask/mainThreadStop.h"
#include "mtask/multiTask.h"
#include "mtask/parallelChunks.h"
#include "taskTestUtil.h"

namespace {

using namespace std::chrono_literals;

class TaskSystemEnv : public ::testing::Environment {
 public:
  // The clock first, as the program starts it: the workers stamp their log
  // lines from their start on.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    init_timer();
    init_multi_task(4);
  }
  // The workers must stop before the queues are destroyed at exit.
  void TearDown() override { close_multi_task(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new TaskSystemEnv);

bool process_main_only() { return MultiTask::processTasks(true, 0); }

TEST(MultiTask, StartsThreeWorkers) {
  EXPECT_EQ(main_thread_id, std::this_thread::get_id());
  EXPECT_EQ(task_current.num, 4);
  EXPECT_EQ(task_worker_count.load(), 3);
}

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The kernel's account of a thread: how often it went to sleep, and the
// nanoseconds it ran and waited for a processor.
struct ThreadAccount {
  long sleeps = 0;
  int64_t ran = 0, waited = 0;
};

ThreadAccount thread_account(int tid) {
  const std::filesystem::path task = "/proc/self/task/" + std::to_string(tid);
  ThreadAccount a;
  std::ifstream(task / "schedstat") >> a.ran >> a.waited;
  std::ifstream status(task / "status");
  for (std::string line; std::getline(status, line);) sscanf(line.c_str(), "voluntary_ctxt_switches: %ld", &a.sleeps);
  return a;
}

// The workers' kernel ids, once every worker has left its start for its loop:
// three tasks that end only once all three run at once, each on a worker of
// its own. Only a task tells a worker from the process's other threads (a
// sanitizer has its own). A loaded machine may keep a worker in its start for
// seconds; one that never starts ends the process saying so.
std::set<int> meet_every_worker() {
  std::mutex m;
  std::set<int> workers;
  std::atomic<int> meeting{0}, done{0};
  for (int i = 0; i < 3; i++)
    (new FuncTask("meets", [&](FuncTask*) {
      {
        std::lock_guard<std::mutex> hold(m);
        workers.insert(gettid());
      }
      meeting++;
      while (meeting < 3) std::this_thread::sleep_for(1ms);
      done++;
      return MultiTask::KILL;
    }))->schedule();
  auto until = std::chrono::steady_clock::now() + 60s;
  while (done < 3) {
    if (std::chrono::steady_clock::now() > until) {
      fprintf(stderr, "the workers did not all start within 60 s\n");
      end_child(2);
    }
    std::this_thread::sleep_for(1ms);
  }
  return workers;
}

// The accounts of the workers, by kernel id.
std::map<int, ThreadAccount> worker_accounts(const std::set<int>& workers) {
  std::map<int, ThreadAccount> accounts;
  for (int tid : workers) accounts[tid] = thread_account(tid);
  return accounts;
}

// Until every worker has gone to sleep since `since`; false if one has not
// within seconds, however little of a processor a loaded machine gives it.
bool every_worker_slept(const std::map<int, ThreadAccount>& since) {
  auto until = std::chrono::steady_clock::now() + 20s;
  std::set<int> workers;
  for (const auto& w : since) workers.insert(w.first);
  for (;;) {
    std::map<int, ThreadAccount> now = worker_accounts(workers);
    if (std::all_of(since.begin(), since.end(), [&](const auto& w) { return now[w.first].sleeps > w.second.sleeps; }))
      return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
}

// Idle workers pause between polls rather than spin on sched_yield: a yielding
// thread is pushed behind every busy one for whole scheduling rounds, and a
// close on a loaded machine then waited seconds for them. And the pause is
// short, for a new task waits for a worker to wake. A loaded machine makes a
// worker wait for a processor, never sleep longer: so the time the worker that
// takes a task slept after it was queued is the time between, less what the
// kernel counts the worker ran and waited for a processor. Every error of that
// sum (a reading late, a preemption between readings) makes it smaller.
TEST(MultiTask, IdleWorkersSleepBetweenPollsAndWakeSoonForANewTask) {
  const std::set<int> workers = meet_every_worker();
  ASSERT_EQ(workers.size(), 3u) << "the three workers";
  std::map<int, ThreadAccount> idle = worker_accounts(workers);
  int64_t longest = 0;
  for (int trial = 0; trial < 20; trial++) {
    ASSERT_TRUE(every_worker_slept(idle)) << "a worker idle for 20 s never slept";
    std::atomic<bool> started{false};
    int tid = 0;
    int64_t startedAt = 0;
    ThreadAccount at;
    idle = worker_accounts(workers);
    int64_t queuedAt = now_ns();
    (new FuncTask("wakes a worker", [&](FuncTask*) {
      startedAt = now_ns();
      tid = gettid();
      at = thread_account(tid);
      started = true;
      return MultiTask::KILL;
    }))->schedule();
    while (!started) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(idle.count(tid));
    int64_t slept = startedAt - queuedAt - (at.ran - idle[tid].ran) - (at.waited - idle[tid].waited);
    longest = std::max(longest, slept);
  }
  EXPECT_LT(longest, 5'000'000) << "nanoseconds an idle worker slept before it took a new task";
}

TEST(MultiTask, KilledTaskRunsOnceAndIsDeleted) {
  std::atomic<int> destroyed{0};
  int runs = 0, seen_state = -1;
  MultiTask* task = new CountedTask(
      "kill me",
      [&](FuncTask* t) {
        runs++;
        seen_state = t->state.load();
        return MultiTask::KILL;
      },
      destroyed, main_thread_id);
  EXPECT_EQ(task->state.load(), MultiTask::CREATED);
  task->schedule();
  EXPECT_EQ(task->state.load(), MultiTask::QUEUED);
  EXPECT_TRUE(process_main_only());
  EXPECT_EQ(seen_state, MultiTask::RUNNING);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_FALSE(process_main_only());
}

TEST(MultiTask, KeptTaskFinishesAndStaysWithItsOwner) {
  FuncTask task("keep me", [](FuncTask*) { return MultiTask::KEEP; }, main_thread_id);
  task.schedule();
  EXPECT_FALSE(task.isFinished());
  EXPECT_TRUE(process_main_only());
  EXPECT_TRUE(task.isFinished());
  EXPECT_EQ(task.state.load(), MultiTask::FINISHED);
}

TEST(MultiTask, ParentWaitsAndIsQueuedOnceByTheLastSubTask) {
  std::vector<std::string> order;
  auto step = [&](const char* what) {
    return [&order, what](FuncTask*) {
      order.push_back(what);
      return MultiTask::KILL;
    };
  };
  FuncTask parent("parent", [&](FuncTask*) {
    order.push_back("parent");
    return MultiTask::KEEP;
  }, main_thread_id);
  parent.addSub(new FuncTask("a", step("a"), main_thread_id));
  parent.addSub(new FuncTask("b", step("b"), main_thread_id));
  EXPECT_EQ(parent.pending.load(), 2);
  parent.schedule();
  EXPECT_EQ(parent.state.load(), MultiTask::WAITING);
  EXPECT_TRUE(process_main_only());
  EXPECT_EQ(parent.state.load(), MultiTask::WAITING);
  EXPECT_EQ(parent.pending.load(), 1);
  EXPECT_TRUE(process_main_only());
  EXPECT_EQ(parent.state.load(), MultiTask::QUEUED);
  EXPECT_TRUE(process_main_only());
  EXPECT_FALSE(process_main_only());
  EXPECT_TRUE(parent.isFinished());
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "parent"}));
}

// Notes, as it is destroyed, the state of the task it works for.
class WatchingTask : public FuncTask {
 public:
  WatchingTask(MultiTask& watched, int& seen)
      : FuncTask("watching", [](FuncTask*) { return MultiTask::KILL; }, main_thread_id), watched(watched), seen(seen) {}
  ~WatchingTask() override { seen = watched.state.load(); }

  MultiTask& watched;
  int& seen;
};

// Whoever waits for the parent may unload the code the sub-task's destructor
// runs, so the sub-task must be gone before the parent can be queued.
TEST(MultiTask, KilledSubTaskIsDeletedBeforeItsParentIsQueued) {
  int seen = -1;
  FuncTask parent("parent", [](FuncTask*) { return MultiTask::KEEP; }, main_thread_id);
  parent.addSub(new WatchingTask(parent, seen));
  parent.schedule();
  EXPECT_TRUE(process_main_only());
  EXPECT_EQ(seen, MultiTask::WAITING);
  EXPECT_EQ(parent.state.load(), MultiTask::QUEUED);
  EXPECT_TRUE(process_main_only());
  EXPECT_TRUE(parent.isFinished());
}

// On a worker: notes the parent's state when its destructor ends, after giving
// the parent's thread time to go on if nothing holds it back.
class SlowlyDyingTask : public FuncTask {
 public:
  SlowlyDyingTask(MultiTask& watched, std::atomic<bool>& dying, std::atomic<int>& seen)
      : FuncTask("dying slowly", [](FuncTask*) { return MultiTask::KILL; }), watched(watched), dying(dying),
        seen(seen) {}
  ~SlowlyDyingTask() override {
    dying = true;
    auto until = std::chrono::steady_clock::now() + 50ms;
    while (watched.state.load() == MultiTask::RUNNING && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    seen = watched.state.load();
  }

  MultiTask& watched;
  std::atomic<bool>& dying;
  std::atomic<int>& seen;
};

// A parent still running when its last sub-task ends on another thread goes
// on (restarts, is queued again) only once that sub-task's destructor has
// ended, as a waiting parent does.
TEST(MultiTask, KilledSubTaskOnAWorkerIsDeletedBeforeItsRunningParentGoesOn) {
  std::atomic<bool> dying{false};
  std::atomic<int> seen{-1};
  int runs = 0;
  FuncTask parent("parent", [&](FuncTask* self) {
    if (runs++) return MultiTask::KEEP;
    self->addSub(new SlowlyDyingTask(*self, dying, seen));
    while (!dying) std::this_thread::yield();
    return MultiTask::RESTART;
  }, main_thread_id);
  parent.schedule();
  EXPECT_TRUE(process_main_only());
  EXPECT_EQ(seen.load(), MultiTask::RUNNING);
  EXPECT_EQ(parent.state.load(), MultiTask::QUEUED);
  run_until_finished(parent);
  EXPECT_EQ(runs, 2);
}

TEST(MultiTask, SubTaskFinishingBeforeParentIsScheduled) {
  FuncTask parent("parent", [](FuncTask*) { return MultiTask::KEEP; }, main_thread_id);
  parent.addSub(new FuncTask("sub", [](FuncTask*) { return MultiTask::KILL; }, main_thread_id));
  EXPECT_TRUE(process_main_only());
  EXPECT_EQ(parent.state.load(), MultiTask::CREATED);
  EXPECT_EQ(parent.pending.load(), 0);
  parent.schedule();
  EXPECT_EQ(parent.state.load(), MultiTask::QUEUED);
  EXPECT_TRUE(process_main_only());
  EXPECT_TRUE(parent.isFinished());
}

// The shared heap hands a dead task's block to the next task without free(), so
// a sub-task may come back where its parent was and the parent where the sub-task
// was. Each task's lock dies with it: the two runs' lock orders (sub-task, then
// parent) must not join into a cycle, which ThreadSanitizer reports as a
// potential deadlock.
TEST(MultiTask, TasksBuiltWhereOthersDiedKeepNoLockOrderOfTheirs) {
  alignas(FuncTask) unsigned char place[2][sizeof(FuncTask)];
  std::vector<std::string> order;
  auto step = [&order](const char* what) {
    return [&order, what](FuncTask*) {
      order.push_back(what);
      return MultiTask::KEEP;
    };
  };
  for (int parentAt : {0, 1}) {
    auto* parent = new (place[parentAt]) FuncTask("parent", step("parent"), main_thread_id);
    auto* sub = new (place[1 - parentAt]) FuncTask("sub", step("sub"), main_thread_id);
    parent->addSub(sub);
    parent->schedule();
    run_until_finished(*parent);
    EXPECT_TRUE(sub->isFinished());
    sub->~FuncTask();
    parent->~FuncTask();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"sub", "parent", "sub", "parent"}));
}

TEST(MultiTask, RestartWithoutSubTasksIsQueuedAgainAtOnce) {
  int runs = 0;
  FuncTask task("twice", [&](FuncTask*) { return ++runs == 1 ? MultiTask::RESTART : MultiTask::KEEP; },
                main_thread_id);
  task.schedule();
  EXPECT_TRUE(process_main_only());
  EXPECT_EQ(task.state.load(), MultiTask::QUEUED);
  EXPECT_TRUE(process_main_only());
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(task.isFinished());
}

class CountingSpawner : public SpawningTask {
 public:
  using SpawningTask::SpawningTask;
  Result process() override {
    runs++;
    return SpawningTask::process();
  }
  ~CountingSpawner() override { deleted = true; }
  int runs = 0;
  static inline bool deleted = false;
};

TEST(MultiTask, SpawningTaskRunsAgainAfterItsSubTasksThenDies) {
  std::vector<std::string> order;
  CountingSpawner::deleted = false;
  DummyTask root("root");
  root.setTargetThreadId(main_thread_id);
  auto* spawner = new CountingSpawner("spawner", [&](SpawningTask* self) {
    order.push_back("spawn");
    for (const char* n : {"x", "y"})
      self->addSub(new FuncTask(n, [&order, n](FuncTask*) {
        order.push_back(n);
        return MultiTask::KILL;
      }, main_thread_id));
  }, main_thread_id);
  root.addSub(spawner);
  root.schedule();
  EXPECT_EQ(root.state.load(), MultiTask::WAITING);
  EXPECT_TRUE(process_main_only());
  EXPECT_EQ(spawner->state.load(), MultiTask::WAITING);
  EXPECT_TRUE(spawner->spawned);
  EXPECT_TRUE(process_main_only());
  EXPECT_TRUE(process_main_only());
  EXPECT_EQ(spawner->state.load(), MultiTask::QUEUED);
  EXPECT_EQ(spawner->runs, 1);
  EXPECT_TRUE(process_main_only());
  EXPECT_TRUE(CountingSpawner::deleted);
  EXPECT_EQ(root.state.load(), MultiTask::QUEUED);
  EXPECT_TRUE(process_main_only());
  EXPECT_TRUE(root.isFinished());
  EXPECT_EQ(order, (std::vector<std::string>{"spawn", "x", "y"}));
}

TEST(MultiTask, MainThreadTaskNeverRunsOnAWorker) {
  std::thread::id ran_on;
  FuncTask task("main only", [&](FuncTask*) {
    ran_on = std::this_thread::get_id();
    return MultiTask::KEEP;
  }, main_thread_id);
  task.schedule();
  std::this_thread::sleep_for(50ms);  // the workers spin over the common queue meanwhile
  EXPECT_EQ(task.state.load(), MultiTask::QUEUED);
  EXPECT_TRUE(process_main_only());
  EXPECT_EQ(ran_on, main_thread_id);
}

TEST(MultiTask, CommonTasksRunOnWorkersAndAWaitingThreadHelps) {
  std::atomic<int> on_workers{0}, runs{0};
  DummyTask root("root");
  for (int i = 0; i < 200; i++)
    root.addSub(new FuncTask("work", [&](FuncTask*) {
      runs++;
      if (std::this_thread::get_id() != main_thread_id) on_workers++;
      std::this_thread::sleep_for(100us);
      return MultiTask::KILL;
    }));
  root.schedule();
  run_until_finished(root);
  EXPECT_EQ(runs.load(), 200);
  EXPECT_GT(on_workers.load(), 0);
}

TEST(MultiTask, NamesAndProfilerBlocksBalance) {
  FuncTask named("named", [](FuncTask*) { return MultiTask::KEEP; });
  DummyTask unnamed("");
  EXPECT_STREQ(named.getName(), "named");
  EXPECT_NE(std::string(unnamed.getName()).find("DummyTask"), std::string::npos);
  int depth = -1;
  FuncTask probe("probe", [&](FuncTask*) {
    depth = profiler_block_depth();
    return MultiTask::KEEP;
  }, main_thread_id);
  probe.schedule();
  process_main_only();
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(profiler_block_depth(), 0);
}

TEST(MultiTask, ExceptionOnTheMainThreadPropagates) {
  FuncTask thrower("thrower", [](FuncTask*) -> MultiTask::Result { throw std::runtime_error("boom"); },
                   main_thread_id);
  thrower.schedule();
  EXPECT_THROW(process_main_only(), std::runtime_error);
  FuncTask empty("empty", FuncTask::Func(), main_thread_id);
  empty.schedule();
  EXPECT_THROW(process_main_only(), std::bad_function_call);
}

TEST(MultiTaskDeath, ExceptionOnAWorkerIsFatal) {
  // The sleep only bounds the wait: the process ends as soon as the report is
  // written, which takes seconds on a loaded machine (symbolising the stack).
  EXPECT_EXIT(
      {
        log_to_stderr();
        (new FuncTask("exploding", [](FuncTask*) -> MultiTask::Result { throw 42; }))->schedule();
        std::this_thread::sleep_for(60s);
      },
      ::testing::ExitedWithCode(100), "ERROR: exception in worker thread!\n.*Exception while running task \"exploding\"");
}

int* volatile null_pointer = nullptr;
__attribute__((noinline, no_sanitize("undefined"))) void write_through_null() { *null_pointer = 1; }

TEST(MultiTaskDeath, ProcessorExceptionOnAWorkerIsReportedAndFatal) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "crash reports run signal-unsafe code by design";
#endif
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer rejects the report written from the signal handler";
#endif
  // The sleep only bounds the wait: the process ends as soon as the report is
  // written, which takes seconds on a loaded machine (symbolising the stack).
  EXPECT_EXIT(
      {
        log_to_stderr();
        (new FuncTask("crashing", [](FuncTask*) -> MultiTask::Result {
          write_through_null();
          return MultiTask::KILL;
        }))->schedule();
        std::this_thread::sleep_for(60s);
      },
      ::testing::ExitedWithCode(100),
      "exception C0000005\n.*Exception C0000005 at .*access violation\n.*attempt to write to memory at 00000000\n"
      ".*Call stack .*ERROR: exception in worker thread!\n.*Exception while running task \"crashing\"");
}

TEST(MultiTaskDeath, SchedulingTwiceIsFatal) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        FuncTask task("twice", [](FuncTask*) { return MultiTask::KEEP; }, main_thread_id);
        task.schedule();
        task.schedule();
      },
      ::testing::ExitedWithCode(100), "Task 0x[0-9a-f]+ \\(twice\\) S:2 0 subs -> (0x0|\\(nil\\))\n.*invalid task state in schedule\\(A\\): 2");
}

TEST(MultiTaskDeath, SchedulingAWaitingTaskIsFatal) {
  EXPECT_EXIT(
      {
        FuncTask parent("parent", [](FuncTask*) { return MultiTask::KEEP; }, main_thread_id);
        parent.addSub(new FuncTask("sub", [](FuncTask*) { return MultiTask::KILL; }, main_thread_id));
        parent.schedule();
        parent.schedule();
      },
      ::testing::ExitedWithCode(100), "invalid task state in schedule\\(B\\): 1");
}

TEST(MultiTaskDeath, AddingToAFinishedParentIsFatal) {
  EXPECT_EXIT(
      {
        FuncTask parent("parent", [](FuncTask*) { return MultiTask::KEEP; }, main_thread_id);
        parent.schedule();
        process_main_only();
        parent.addSub(new FuncTask("late", [](FuncTask*) { return MultiTask::KILL; }));
      },
      ::testing::ExitedWithCode(100), "failed ASSERT\\(s==CREATED \\|\\| s==WAITING \\|\\| s==RUNNING\\)");
}

TEST(MultiTaskDeath, SecondDependantIsFatal) {
  EXPECT_EXIT(
      {
        DummyTask a("a");
        DummyTask b("b");
        FuncTask sub("sub", [](FuncTask*) { return MultiTask::KEEP; });
        a.dependOn(&sub);
        b.dependOn(&sub);
      },
      ::testing::ExitedWithCode(100), "failed ASSERT\\(!task->dependant\\)");
}

TEST(MultiTaskDeath, InitTwiceIsFatal) {
  EXPECT_EXIT(init_multi_task(2), ::testing::ExitedWithCode(100),
              "failed ASSERT\\(main_thread_id==std::thread::id\\(\\)\\)");
}

TEST(MultiTaskDeath, TraceLogsEveryStep) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        int runs = 0;
        auto* parent = new FuncTask("P", [&](FuncTask*) { return ++runs == 1 ? MultiTask::RESTART : MultiTask::KILL; },
                                    main_thread_id);
        parent->trace = true;
        parent->addSub(new FuncTask("S", [](FuncTask*) { return MultiTask::KILL; }, main_thread_id));
        parent->schedule();
        while (process_main_only()) {
        }
        end_child(runs == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "WAITING P 0x[0-9a-f]+\n.*QUEUED P 0x[0-9a-f]+\n.*RESTART P 0x[0-9a-f]+\n.*QUEUED P 0x[0-9a-f]+\n"
      ".*DONE P 0x[0-9a-f]+\n.*KILL P 0x[0-9a-f]+");
}

// Returns once a worker runs "stuck", a task that never ends.
// A task that never ends: asleep for ever (a deadlock) or in an endless loop.
void sleep_for_ever() {
  for (;;) std::this_thread::sleep_for(1s);
}
void spin_for_ever() {
  std::atomic<unsigned> n{0};
  for (;;) n.fetch_add(1, std::memory_order_relaxed);
}

void start_stuck_task(void (*stuck)() = sleep_for_ever) {
  static std::atomic<bool> started{false};
  static void (*run)() = stuck;
  run = stuck;
  (new FuncTask("stuck", [](FuncTask*) {
    started = true;
    run();
    return MultiTask::KILL;
  }))->schedule();
  while (!started) std::this_thread::yield();
}

// The seconds from the close's first line to its time-out, by the lines'
// stamps (hundredths of a second); -1 without both. The child's own start (a
// loaded machine took 20 s to start its workers) is no part of it.
double close_seconds(const std::string& log) {
  auto stamp = [&log](const char* text) {
    size_t at = log.find(text);
    if (at == std::string::npos) return -1.0;
    size_t line = log.rfind('\n', at);
    return atof(log.c_str() + (line == std::string::npos ? 0 : line + 1));
  };
  double from = stamp("stopping 3 worker threads..."), to = stamp("timed out while stopping worker threads");
  return from < 0 || to < 0 ? -1 : to - from;
}

// A worker runs a task that never ends: the shutdown gives up once the
// worker has had 3 seconds of its own, and names the task. The endless loop
// gets what share of a processor the machine leaves it: the close may take
// longer, never less. A sleeper's own time runs with the wall clock on any
// load: with the default bounds its close ends well within 10 s.
TEST(MultiTaskDeath, CloseTimesOutOnATaskThatNeverEnds) {
  const double STAMP_STEP = 0.01;
  const struct {
    const char* how;
    void (*stuck)();
    ::testing::Matcher<double> closeSeconds;
  } cases[] = {{"asleep", sleep_for_ever, ::testing::AllOf(::testing::Ge(3 - STAMP_STEP), ::testing::Lt(10))},
               {"in an endless loop", spin_for_ever, ::testing::Ge(3 - STAMP_STEP)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_EXIT(
        {
          log_to_stderr();
          meet_every_worker();
          start_stuck_task(c.stuck);
          close_multi_task();
          end_child(0);
        },
        ::testing::ExitedWithCode(100),
        ::testing::AllOf(::testing::ContainsRegex("stopping 3 worker threads...\n.*timed out while stopping worker "
                                                  "threads\n[^\n]*\\| worker [1-3] still runs task \"stuck\"\n$"),
                         ::testing::ResultOf(close_seconds, c.closeSeconds)));
  }
}

// The worker lines a timed-out close logs, each with its number taken out:
// "worker # is starting".
std::vector<std::string> worker_lines(const std::string& log) {
  std::vector<std::string> lines;
  size_t at = log.find("timed out while stopping worker threads\n");
  if (at == std::string::npos) return lines;
  std::istringstream rest(log.substr(at));
  std::string line;
  std::getline(rest, line);
  while (std::getline(rest, line)) {
    size_t bar = line.find("| ");
    std::string text = bar == std::string::npos ? line : line.substr(bar + 2);
    for (char& ch : text)
      if (ch >= '0' && ch <= '9') ch = '#';
    lines.push_back(text);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The holds below keep a thread asleep until this is set, for ever if never.
std::atomic<bool> hold_released{false};
void sleep_until_released() {
  while (!hold_released) std::this_thread::sleep_for(1ms);
}

// A worker kept from its loop outside any task (here in its task's profiler
// block, which ends after the task has given its slot back) is named with
// where it is, as a worker held by a task names the task.
std::atomic<bool> block_end_held{false};
void hold_task_block_end(int depth) {
  if (depth != 1 || task_thread_index() == 0 || block_end_held.exchange(true)) return;
  sleep_until_released();
}
const ProfilerListener holding_listener = {[](const char*, uint32_t, int) {}, hold_task_block_end};

void hold_a_worker_between_tasks() {
  profiler_set_listener(&holding_listener);
  (new FuncTask("short", [](FuncTask*) { return MultiTask::KILL; }))->schedule();
  while (!block_end_held) std::this_thread::yield();
}

// Holds the loader's lock, as the start of every worker takes it (its crash
// handler looks up the program's symbols): workers started now stay where
// they start.
void hold_the_loader() {
  std::atomic<bool> held{false};
  std::thread([&held] {
    dl_iterate_phdr([](dl_phdr_info*, size_t, void* held) -> int {
      static_cast<std::atomic<bool>*>(held)->store(true);
      sleep_until_released();
      return 1;
    }, &held);
  }).detach();
  while (!held) std::this_thread::yield();
}

void hold_workers_in_their_start() {
  close_multi_task();
  hold_the_loader();
  main_thread_id = std::thread::id();
  init_multi_task(4);
}

// The close on another thread while the main thread runs "stuck", a task
// that never ends.
void close_beside_a_stuck_main_thread() {
  static std::atomic<bool> stuck{false};
  std::thread([] {
    while (!stuck) std::this_thread::yield();
    close_multi_task();
    end_child(0);
  }).detach();
  FuncTask task("stuck", [](FuncTask*) {
    stuck = true;
    sleep_for_ever();
    return MultiTask::KEEP;
  }, main_thread_id);
  task.schedule();
  run_until_finished(task);
}

// A close that times out names each thread it still waits for, on a line of
// its own, and only those: a worker that left is not named. Only a thread in a
// task makes a close time out: beside workers held in their start, the main
// thread's, while the close runs on another thread.
TEST(MultiTaskDeath, ACloseThatTimesOutSaysWhereEachThreadItWaitsForIs) {
  const struct {
    const char* how;
    void (*hold)();
    void (*close)();
    std::vector<std::string> lines;
  } cases[] = {
      {"in a task and between tasks",
       [] {
         start_stuck_task();
         hold_a_worker_between_tasks();
       },
       close_multi_task, {"worker # is between tasks", "worker # still runs task \"stuck\""}},
      {"starting", hold_workers_in_their_start, close_beside_a_stuck_main_thread,
       {"main thread still runs task \"stuck\"", "worker # is starting", "worker # is starting",
        "worker # is starting"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_EXIT(
        {
          log_to_stderr();
          c.hold();
          c.close();
          end_child(0);
        },
        ::testing::ExitedWithCode(100), ::testing::ResultOf(worker_lines, ::testing::ElementsAreArray(c.lines)));
  }
}

// Until 3.5 s after the close began, a worker at the idle policy shares one
// processor with a busy thread: runnable all along, it gets a sliver of it.
// The close waits for it, in a task or between tasks, as long as it takes:
// in a task within the wall bound, between tasks past it too.
std::atomic<int64_t> kept_until_ns{0};
std::atomic<bool> kept_off{false};
int kept_cpu = 0;

void to_kept_cpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(kept_cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

void keep_off_the_processor() {
  if (kept_off.exchange(true)) return;
  to_kept_cpu();
  sched_param idle{};
  sched_setscheduler(0, SCHED_IDLE, &idle);
  while (kept_until_ns == 0 || now_ns() < kept_until_ns) {
  }
}

void hold_off_the_processor_between_tasks(int depth) {
  if (depth == 1 && task_thread_index() > 0) keep_off_the_processor();
}
const ProfilerListener keeping_listener = {[](const char*, uint32_t, int) {}, hold_off_the_processor_between_tasks};

TEST(MultiTaskDeath, ACloseWaitsForAWorkerKeptFromTheProcessor) {
  const struct {
    const char* how;
    void (*keep)();
    std::chrono::nanoseconds wallTime;
  } cases[] = {
      {"in a task",
       [] {
         (new FuncTask("kept", [](FuncTask*) {
           keep_off_the_processor();
           return MultiTask::KILL;
         }))->schedule();
       },
       TaskCloseLimits().wallTime},
      {"between tasks",
       [] {
         profiler_set_listener(&keeping_listener);
         (new FuncTask("short", [](FuncTask*) { return MultiTask::KILL; }))->schedule();
       },
       500ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_EXIT(
        {
          log_to_stderr();
          task_close_limits.wallTime = c.wallTime;
          cpu_set_t allowed;
          sched_getaffinity(0, sizeof allowed, &allowed);
          while (!CPU_ISSET(kept_cpu, &allowed)) kept_cpu++;
          std::thread([] {
            to_kept_cpu();
            while (kept_until_ns == 0 || now_ns() < kept_until_ns) {
            }
          }).detach();
          c.keep();
          while (!kept_off) std::this_thread::yield();
          kept_until_ns = now_ns() + 3'500'000'000;
          close_multi_task();
          end_child(now_ns() >= kept_until_ns ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "stopped all worker threads");
  }
}

// A task that never ends, with the own time bound out of reach (as for an
// endless loop that a loaded machine gives a sliver of a processor): the wall
// bound ends the close, naming it. The bound is short, so the close begins
// only once every worker runs: one still in its start would be named too.
TEST(MultiTaskDeath, ACloseEndsATaskThatNeverEndsAtTheWallBound) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        task_close_limits.ownTime = std::chrono::hours(1);
        task_close_limits.wallTime = 1s;
        meet_every_worker();
        start_stuck_task();
        std::thread([] {
          std::this_thread::sleep_for(60s);
          end_child(1);
        }).detach();
        close_multi_task();
        end_child(0);
      },
      ::testing::ExitedWithCode(100),
      "timed out while stopping worker threads\n[^\n]*\\| worker [1-3] still runs task \"stuck\"\n$");
}

// A loaded machine keeps a worker outside any task asleep for seconds (on the
// loader's lock or the log's, held by a thread waiting for a processor), and
// own time counts that sleep: such a worker is waited for past both bounds of
// a thread in a task, here until a second after the close began.
TEST(MultiTaskDeath, ACloseWaitsForAWorkerAsleepOutsideAnyTask) {
  const struct {
    const char* how;
    void (*hold)();
  } cases[] = {{"starting", hold_workers_in_their_start}, {"between tasks", hold_a_worker_between_tasks}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_EXIT(
        {
          log_to_stderr();
          task_close_limits.ownTime = 100ms;
          task_close_limits.wallTime = 200ms;
          c.hold();
          std::thread([] {
            while (!task_workers_stop) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(1s);
            hold_released = true;
          }).detach();
          close_multi_task();
          end_child(hold_released ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "stopping 3 worker threads...\n.*stopped all worker threads");
  }
}

// A worker waiting inside its task for a task that never runs after the close
// (one pinned to a main thread that no longer takes tasks) stops there.
TEST(MultiTaskDeath, CloseStopsAWorkerWaitingInsideItsTask) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        std::atomic<bool> waiting{false};
        (new FuncTask("waits", [&](FuncTask*) {
          FuncTask never("never", [](FuncTask*) { return MultiTask::KEEP; }, main_thread_id);
          never.keptByOwner = true;
          never.schedule();
          waiting = true;
          while (!never.isFinished()) MultiTask::processTasks(false, task_thread_index());
          return MultiTask::KILL;
        }))->schedule();
        while (!waiting) std::this_thread::yield();
        close_multi_task();
        end_child(0);
      },
      ::testing::ExitedWithCode(0), "stopping 3 worker threads...\n.*stopped all worker threads");
}

// A close frees what it leaves queued in either queue, and the tasks that wait
// only for those; a task kept by its owner stays, and so does one that also
// waits for a task not queued, and one not waiting at all: never scheduled yet
// (its owner schedules or deletes it) or running (the close's own, which goes
// on). The child's exit code is the number freed.
TEST(MultiTaskDeath, CloseFreesTheTasksItLeavesQueued) {
  EXPECT_EXIT(
      {
        close_multi_task();
        main_thread_id = std::thread::id();
        init_multi_task(1);  // no workers: the queues keep what they are given
        std::atomic<int> destroyed{0};
        auto counted = [&](const char* name, std::thread::id target = {}) {
          return new CountedTask(name, [](FuncTask*) { return MultiTask::KILL; }, destroyed, target);
        };
        auto closes = [&](FuncTask* running) {
          MultiTask* parent = counted("parent");
          parent->addSub(counted("in common"));
          parent->addSub(counted("in main", main_thread_id));
          parent->schedule();
          DummyTask kept("kept");
          kept.addSub(counted("under kept"));
          kept.schedule();
          MultiTask* blocked = counted("blocked");
          blocked->dependOn(counted("not queued"));
          blocked->addSub(counted("queued beside"));
          blocked->schedule();
          MultiTask* unscheduled = counted("never scheduled");
          unscheduled->addSub(counted("under the unscheduled"));
          running->addSub(counted("under the running"));
          close_multi_task();
          end_child(destroyed.load());
          return MultiTask::KILL;
        };
        (new CountedTask("closes", closes, destroyed, main_thread_id))->schedule();
        MultiTask::processTasks(false, 0);
      },
      ::testing::ExitedWithCode(7), "");
}

// A task waiting for its sub-tasks when the close comes still finishes: its
// worker runs what is queued for it. Stoppable work that ended before the wait
// leaves the worker to finish its task as any other.
TEST(MultiTaskDeath, CloseLetsAWorkerWaitingInsideItsTaskFinishIt) {
  for (bool stoppableBefore : {false, true}) {
    SCOPED_TRACE(stoppableBefore ? "after stoppable work ended" : "plain");
    EXPECT_EXIT(
        {
          std::atomic<bool> waiting{false};
          std::atomic<bool> finished{false};
          (new FuncTask("waits", [&](FuncTask*) {
            if (stoppableBefore) StoppableWork ended;
            DummyTask root("subs");
            for (int i = 0; i < 20; i++)
              root.addSub(new FuncTask("sub", [](FuncTask*) {
                std::this_thread::sleep_for(5ms);
                return MultiTask::KILL;
              }));
            root.schedule();
            waiting = true;
            while (!root.isFinished()) MultiTask::processTasks(false, task_thread_index());
            finished = true;
            return MultiTask::KILL;
          }))->schedule();
          while (!waiting) std::this_thread::yield();
          close_multi_task();
          end_child(finished ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// Work that can run for seconds gives its worker up to the close: at a safe
// point of its own, or while it waits for sub-tasks (whose queue would keep
// it for seconds more), and the task never finishes.
TEST(MultiTaskDeath, CloseGivesUpStoppableWorkAtItsNextSafePoint) {
  const struct {
    const char* how;
    void (*work)();
  } cases[] = {
      {"at a safe point",
       [] {
         for (;;) {
           std::this_thread::sleep_for(1ms);
           task_stop_point();
         }
       }},
      {"waiting for sub-tasks",
       [] {
         DummyTask root("subs");
         for (int i = 0; i < 400; i++)
           root.addSub(new FuncTask("sub", [](FuncTask*) {
             std::this_thread::sleep_for(20ms);
             return MultiTask::KILL;
           }));
         root.schedule();
         while (!root.isFinished()) MultiTask::processTasks(false, task_thread_index());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_EXIT(
        {
          log_to_stderr();
          std::atomic<bool> started{false};
          std::atomic<bool> finished{false};
          (new FuncTask("long", [&](FuncTask*) {
            StoppableWork stoppable;
            started = true;
            c.work();
            finished = true;
            return MultiTask::KILL;
          }))->schedule();
          while (!started) std::this_thread::yield();
          std::this_thread::sleep_for(50ms);
          close_multi_task();
          end_child(finished ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "stopping 3 worker threads...\n.*worker [1-3] gives up task \"long\" for the close\n.*stopped all worker threads");
  }
}

// Parallel work begun inside stoppable work is stoppable on every worker that
// runs a chunk of it: at the close each gives its chunk up at a stop point.
TEST(MultiTaskDeath, ChunksOfStoppableWorkGiveUpAtTheClose) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        static std::atomic<int> running{0};
        (new FuncTask("long", [](FuncTask*) {
          StoppableWork stoppable;
          run_parallel_chunks("rows", 8, [](int) {
            running++;
            for (;;) {
              std::this_thread::sleep_for(1ms);
              task_stop_point();
            }
          });
          return MultiTask::KILL;
        }))->schedule();
        while (running < 3) std::this_thread::yield();
        close_multi_task();
        end_child(0);
      },
      ::testing::ExitedWithCode(0),
      "stopping 3 worker threads...\n(.*worker [1-3] gives up task \"rows\" for the close\n){3}.*stopped all "
      "worker threads");
}

int boxes_shown = 0;

void slow_box(const char*, const char*) {
  if (++boxes_shown > 1) end_child(1);
  std::this_thread::sleep_for(200ms);
}

// Workers failing together: one box, and the shutdown that follows does not
// wait for the workers held in their fatal errors.
TEST(MultiTaskDeath, FatalErrorsOnTwoWorkersShowOneBoxAndTheCloseStopsBoth) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        message_box_func = slow_box;
        close_app_hook = close_multi_task;
        std::atomic<int> started{0};
        for (int i = 0; i < 2; i++)
          (new FuncTask("fails", [&](FuncTask*) {
            started++;
            while (started < 2) std::this_thread::yield();
            fatal("failed on worker %d", task_thread_index());
            return MultiTask::KILL;
          }))->schedule();
        wait_for_process_end();
      },
      ::testing::ExitedWithCode(100), "stopping [0-9] worker threads...\n.*stopped all worker threads");
}

std::atomic<bool> worker_reported{false}, main_failing{false};

void box_until_main_fails(const char*, const char*) {
  worker_reported = true;
  while (!main_failing) std::this_thread::yield();
}

// The main thread failing in a task while a worker's fatal error closes the
// system (a broken generator run on both) never goes back to its task: the
// close does not wait for it until it times out.
TEST(MultiTaskDeath, AMainThreadFailingInATaskDuringAWorkersCloseCountsAsStopped) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        message_box_func = box_until_main_fails;
        close_app_hook = close_multi_task;
        (new FuncTask("fails on a worker", [](FuncTask*) {
          fatal("failed on worker %d", task_thread_index());
          return MultiTask::KILL;
        }))->schedule();
        FuncTask fails("fails on main", [](FuncTask*) {
          while (!worker_reported) std::this_thread::yield();
          main_failing = true;
          fatal("failed on the main thread");
          return MultiTask::KEEP;
        }, main_thread_id);
        fails.schedule();
        MultiTask::processTasks(true, 0);
        end_child(2);
      },
      ::testing::ExitedWithCode(100), "stopping [0-9] worker threads...\n.*stopped all worker threads");
}

// Once a worker has closed the system (a fatal error there), the main thread
// runs no more tasks: it would run them beside the shutdown.
TEST(MultiTaskDeath, AfterACloseOnAWorkerTheMainThreadRunsNoTask) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        std::atomic<bool> closed{false};
        (new FuncTask("closes", [&](FuncTask*) {
          close_multi_task();
          closed = true;
          return MultiTask::KILL;
        }))->schedule();
        while (!closed) std::this_thread::yield();
        std::thread([] {
          std::this_thread::sleep_for(300ms);
          end_child(0);
        }).detach();
        FuncTask late("late", [](FuncTask*) { end_child(1); return MultiTask::KEEP; }, main_thread_id);
        late.schedule();
        MultiTask::processTasks(true, 0);
        end_child(2);
      },
      ::testing::ExitedWithCode(0), "stopped all worker threads");
}

// A close on a worker waits for the main thread to leave the task it is in;
// the main thread gives that task up at its next scheduling point and must
// count as stopped there, or the close would wait for it until it timed out.
TEST(MultiTaskDeath, AMainThreadGivingUpItsTaskForACloseCountsAsStopped) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        FuncTask waits("waits on main", [](FuncTask*) {
          (new FuncTask("closes", [](FuncTask*) {
            close_multi_task();
            end_child(0);
            return MultiTask::KILL;
          }))->schedule();
          for (;;) MultiTask::processTasks(true, 0);
          return MultiTask::KEEP;
        }, main_thread_id);
        waits.schedule();
        MultiTask::processTasks(true, 0);
        end_child(2);
      },
      ::testing::ExitedWithCode(0), "stopped all worker threads");
}

// A close the main thread runs from inside a task (a fatal error there) does
// not wait for that task to end: it never would.
TEST(MultiTaskDeath, ACloseOnTheMainThreadDoesNotWaitForItsOwnTask) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        FuncTask closes("closes on main", [](FuncTask*) {
          close_multi_task();
          end_child(0);
          return MultiTask::KEEP;
        }, main_thread_id);
        closes.schedule();
        MultiTask::processTasks(true, 0);
        end_child(2);
      },
      ::testing::ExitedWithCode(0), "stopped all worker threads");
}

std::atomic<bool> main_work_ended{false};

// A close on a worker stops the main thread before it frees anything: the main
// thread, at work outside any task (drawing a frame), is let finish it, stops
// at its next stop point, and only then does the close go on.
TEST(MultiTaskDeath, ACloseOnAWorkerGoesOnOnlyOnceTheMainThreadStopped) {
  EXPECT_EXIT(
      {
        (new FuncTask("closes", [](FuncTask*) {
          stop_main_thread();
          fprintf(stderr, main_work_ended ? "closed after the main thread stopped\n" : "closed under its work\n");
          end_child(0);
          return MultiTask::KILL;
        }))->schedule();
        while (!main_thread_stop_asked()) std::this_thread::yield();
        main_work_ended = true;
        main_thread_stop_point();
        end_child(2);
      },
      ::testing::ExitedWithCode(0), "^closed after the main thread stopped\n$");
}

// A main thread that only waits on main-thread tasks (as a loading screen's
// wait does) stops in that wait for a worker's close, which then goes on well
// inside its bound.
TEST(MultiTaskDeath, AMainThreadWaitingOnTasksStopsThereForAWorkersClose) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        meet_every_worker();  // a worker's start logs a line: not after the last one
        (new FuncTask("closes", [](FuncTask*) {
          stop_main_thread();
          fprintf(stderr, "the main thread stopped\n");
          end_child(0);
          return MultiTask::KILL;
        }))->schedule();
        for (;;) process_main_only();
      },
      ::testing::ExitedWithCode(0), "the main thread stopped\n$");
}

// A main thread that never comes to a stop point (stuck in its frame) is not
// waited for past the wall bound; nothing is freed under it.
TEST(MultiTaskDeath, AMainThreadThatNeverStopsEndsTheCloseAtTheWallBound) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        meet_every_worker();  // a worker's start logs a line: not after the last one
        task_close_limits.wallTime = 200ms;
        (new FuncTask("closes", [](FuncTask*) {
          stop_main_thread();
          end_child(0);
          return MultiTask::KILL;
        }))->schedule();
        for (;;) std::this_thread::sleep_for(1s);
      },
      ::testing::ExitedWithCode(100), "timed out while stopping the main thread\n$");
}

// Started again after a close, the system has workers again: they must not
// find the close's stop still set and leave at once.
TEST(MultiTaskDeath, StartedAgainAfterACloseTheWorkersRunTasks) {
  EXPECT_EXIT(
      {
        close_multi_task();
        main_thread_id = std::thread::id();
        init_multi_task(3);
        std::atomic<int> ranOn{-1};
        (new FuncTask("common", [&](FuncTask*) {
          ranOn = task_thread_index();
          return MultiTask::KILL;
        }))->schedule();
        while (ranOn < 0 && task_worker_count.load() > 0) std::this_thread::yield();
        end_child(ranOn > 0 && task_worker_count.load() == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MultiTaskDeath, CloseStopsWorkersAndLeavesQueuedTasks) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        DummyTask root("root");
        for (int i = 0; i < 50; i++) root.addSub(new FuncTask("w", [](FuncTask*) { return MultiTask::KILL; }));
        root.schedule();
        run_until_finished(root);
        close_multi_task();
        bool ran = false;
        FuncTask late("late", [&](FuncTask*) {
          ran = true;
          return MultiTask::KEEP;
        });
        late.schedule();
        std::this_thread::sleep_for(100ms);
        if (ran || task_worker_count.load() != 0) end_child(1);
        end_child(0);
      },
      ::testing::ExitedWithCode(0), "stopping 3 worker threads...\n.*stopped all worker threads");
}

// Plain flags: only the shutdown may order a worker's thread-local destructor
// before the reads that follow it.
bool tls_made[4], tls_gone[4];

struct WorkerLocal {
  int index;
  ~WorkerLocal() { tls_gone[index] = true; }
};

// A worker leaving its loop still runs its thread-local destructors (the game
// module's among them, and the module is unloaded next): the shutdown waits for them.
TEST(MultiTaskDeath, CloseReturnsAfterTheWorkersThreadLocalsAreGone) {
  EXPECT_EXIT(
      {
        DummyTask root("root");
        for (int i = 0; i < 50; i++)
          root.addSub(new FuncTask("local", [](FuncTask*) {
            thread_local WorkerLocal local{task_thread_index()};
            tls_made[local.index] = true;
            return MultiTask::KILL;
          }));
        root.schedule();
        while (!root.isFinished()) std::this_thread::yield();  // the workers alone run them
        close_multi_task();
        for (int i = 1; i < 4; i++)
          if (tls_made[i] && !tls_gone[i]) end_child(1);
        end_child(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MultiTaskDeath, DumpDrainsBothQueues) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        close_multi_task();  // nothing may take the queued tasks away
        FuncTask a("in common", [](FuncTask*) { return MultiTask::KEEP; });
        FuncTask b("in main", [](FuncTask*) { return MultiTask::KEEP; }, main_thread_id);
        a.schedule();
        b.schedule();
        dump_multi_task();
        if (MultiTask::processTasks(false, 0)) end_child(1);
        end_child(0);
      },
      ::testing::ExitedWithCode(0),
      "current tasks:\n.*0: none\n.*1: none\n.*2: none\n.*3: none\n.*common queue:\n.*size: 1\n.*Task 0x[0-9a-f]+ "
      "\\(in common\\) S:2 0 subs.*\n.*main queue:\n.*size: 1\n.*Task 0x[0-9a-f]+ \\(in main\\) S:2");
}

std::atomic<bool> restarted_main_parked{false};

// The test goes on here after a close on this thread, a thread the system did
// not start (as a fatal error's shutdown there runs), the old main thread
// stopped for good. The system started again makes this thread its main thread,
// which must find nothing of that close: no stop asked of it, which would stop
// it at its first stop point, nor itself counted as stopped, which would let
// the next close on another thread go on without waiting for it to stop.
[[noreturn]] void restart_after_closing_here() {
  main_thread_id = std::thread::id();
  init_multi_task(3);
  if (main_thread_stop_asked()) end_child(2);
  bool ran = false;
  FuncTask own("main only", [&](FuncTask*) {
    ran = true;
    return MultiTask::KEEP;
  }, main_thread_id);
  own.schedule();
  while (process_main_only()) {
  }
  if (!ran) end_child(3);
  std::thread([] {
    stop_main_thread();
    end_child(restarted_main_parked ? 0 : 4);
  }).detach();
  while (!main_thread_stop_asked()) std::this_thread::yield();
  std::this_thread::sleep_for(100ms);  // the close goes on meanwhile if it does not wait
  restarted_main_parked = true;
  main_thread_stop_point();
  end_child(5);
}

TEST(MultiTaskDeath, StartedAgainAfterACloseOnAnotherThreadTheMainThreadIsNotStopped) {
  EXPECT_EXIT(
      {
        std::thread([] {
          stop_main_thread();
          close_multi_task();
          restart_after_closing_here();
        }).detach();
        for (;;) main_thread_stop_point();
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
