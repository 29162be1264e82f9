// The task system: every parallel part of the engine runs as `MultiTask` objects.
//
// A task may have sub-tasks; it waits until all of them have finished and is then
// scheduled (again). Each task has at most one dependant, the task that waits for
// it, so the graph is a forest whose edges point from sub-task to parent. Ready
// tasks go into one of two lock-free queues: a common queue that every thread
// takes work from and a queue for tasks that must run on the main thread. A thread
// that waits for a result does not block; it runs other queued tasks until its own
// has finished (`processTasks` in a loop).
//
// Rules for users: a task is scheduled exactly once per run; sub-tasks are added
// before the parent is scheduled or from inside the parent's own `process`, which
// must then return RESTART; a task with sub-tasks outstanding must not be deleted;
// a task that returns KEEP is deleted by its owner once it has finished.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"

class MultiTask {
 public:
  enum Result { KEEP = 0, KILL = 1, RESTART = 2 };
  // CREATED -> WAITING | QUEUED; WAITING -> QUEUED (last sub-task done);
  // QUEUED -> RUNNING -> FINISHED | RESTARTING; RESTARTING -> WAITING | QUEUED;
  // FINISHED -> DESTROYED.
  enum State { CREATED = 0, WAITING, QUEUED, RUNNING, FINISHED, RESTARTING, DESTROYED };

  explicit MultiTask(const char* name);
  virtual ~MultiTask();
  virtual Result process() = 0;
  // Logs "Task %p (%s) S:%d %d subs -> %p".
  virtual void dump();

  // Null is ignored; otherwise dependOn(sub), then sub->schedule().
  void addSub(MultiTask* sub);
  void dependOn(MultiTask* task);
  void schedule();
  // Any thread (the default id) or the main thread; takes effect at the next schedule.
  void setTargetThreadId(std::thread::id id) { targetThreadId = id; }
  // The name, or the run-time type name when the name is empty.
  const char* getName() const;
  bool isFinished();
  // Does nothing: the scheduler itself keeps the pending count and wakes the parent.
  void onSubTaskDone(MultiTask*) {}

  // Runs at most one queued task on the calling thread: on the main thread the
  // main-thread queue first, then (unless skipCommon) the common queue. False
  // when no task was available. May be entered recursively from a task.
  static bool processTasks(bool skipCommon, int threadIndex);

  String name;
  bool trace = false;  // log the scheduling steps of this task
  std::mutex mutex;    // guards the state transitions and the dependant link
  std::atomic<int> pending{0};  // sub-tasks not finished yet
  std::atomic<int> state{CREATED};
  MultiTask* dependant = nullptr;    // the one task waiting for this one
  std::thread::id targetThreadId{};  // default id: any thread; else main_thread_id
  bool keptByOwner = false;  // its owner deletes it, also when a close frees the queued tasks

 private:
  void run();
  void finishRun(Result result);
  bool lowerDependantCount();
  void enqueue();
};

// Calls the function object with the task itself; an empty one throws
// std::bad_function_call when run.
class FuncTask : public MultiTask {
 public:
  using Func = std::function<Result(FuncTask*)>;
  FuncTask(const char* name, Func f, std::thread::id target = {}) : MultiTask(name), func(std::move(f)) {
    setTargetThreadId(target);
  }
  Result process() override { return func(this); }

  Func func;
};

// First run calls the function (which may add sub-tasks) and returns RESTART; the
// second run, after those sub-tasks, returns KILL.
class SpawningTask : public MultiTask {
 public:
  using Func = std::function<void(SpawningTask*)>;
  SpawningTask(const char* name, Func f, std::thread::id target = {}) : MultiTask(name), func(std::move(f)) {
    setTargetThreadId(target);
  }
  Result process() override;

  Func func;
  bool spawned = false;
};

// Finishes as soon as its sub-tasks have: the root a waiting thread watches.
class DummyTask : public MultiTask {
 public:
  explicit DummyTask(const char* name) : MultiTask(name) { keptByOwner = true; }
  Result process() override { return KEEP; }
};

// The thread that called init_multi_task; the default id before.
extern std::thread::id main_thread_id;
// Per thread index (0 the main thread, 1.. the workers) the task it runs, null when
// idle. Written by the owning thread, read only by dump_multi_task.
extern DynArray<MultiTask*> task_current;
extern std::atomic<int> task_worker_count;
extern std::atomic<bool> task_workers_stop;

// The task the calling thread runs, the innermost where one runs inside
// another's wait; null outside any.
MultiTask* running_task();

// Starts threads - 1 workers (threads < 1: one per hardware thread); the calling
// thread becomes the main thread with index 0.
void init_multi_task(int threads);
// Stops the workers; a worker finishes its running task first, queued tasks never
// run but by a worker waiting for them inside its task. The close frees the
// tasks it leaves queued and those that wait only for them, but for tasks kept
// by their owner (keptByOwner). Such a worker that finds
// nothing more to run, or any thread in a fatal error (the main thread too, in
// a task), counts as stopped where it is; when a worker closes, the main
// thread runs no more tasks.
// Exits the process with code 100, after logging where the threads it waits
// for are, when one of them runs a task and has had task_close_limits.ownTime
// of its own time since the close began (not counting the time it waited for
// a processor), or still runs one after task_close_limits.wallTime. A worker
// outside any task (starting, between tasks, idle) is waited for however long.
void close_multi_task();
// How long a close waits for a thread in a task. Only tests set other bounds,
// to reach them in a fraction of a second.
struct TaskCloseLimits {
  std::chrono::nanoseconds ownTime = std::chrono::seconds(3);
  std::chrono::nanoseconds wallTime = std::chrono::seconds(30);
};
extern TaskCloseLimits task_close_limits;
// Logs the running tasks and drains both queues into the log: the last diagnostic
// before a fatal error.
void dump_multi_task();

// Work in a task that can run for seconds (a world's generation) is stoppable
// while one of these lives on its thread: once another thread's close has
// begun, its safe points give the worker up there, so the close need not wait
// for work whose result nobody will see. A worker given up counts as stopped and
// waits for the process to end, its stack intact, so nothing it holds is freed
// under it; its task never finishes.
struct StoppableWork {
  StoppableWork();
  ~StoppableWork();
  StoppableWork(const StoppableWork&) = delete;
  StoppableWork& operator=(const StoppableWork&) = delete;
};
// A safe point of stoppable work: the caller holds no lock another thread may
// need. Returns at once unless the worker is given up (see StoppableWork);
// waiting for sub-tasks in MultiTask::processTasks is one too.
void task_stop_point();
// Whether the calling thread is inside StoppableWork.
bool in_stoppable_work();
