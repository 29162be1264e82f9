// The scheduler: the two ready queues, the worker threads and the step that runs
// one queued task on the calling thread. Idle workers poll the queues with a
// pause of a tenth of a millisecond between polls (idle_pause); the main thread takes
// tasks only when it calls processTasks.
//
// After the close a worker finishes the task it runs, and no worker takes a new
// one from its loop. The close waits for every thread however long a busy
// machine keeps it from the processor: only a thread in a task can be hung,
// once it has had 3 seconds of its own time since the close began
// (threadOwnTime.h) or after 30 seconds of the wall clock. Outside a task a
// thread runs only the scheduler's own code, which a loaded machine can keep
// asleep for seconds (on the loader's lock or the log's, held by a thread that
// waits for a processor), and own time counts such sleep. A worker that cannot
// leave its loop (it waits inside its task for tasks that will never run, or it
// is in a fatal error, which never returns) counts as stopped and is never joined;
// the main thread, when another thread closes, waits for the process to end
// instead of running on beside the shutdown, and in a fatal error of its own it
// is not waited for either. Outside any task the main thread draws and handles
// window messages with what the shutdown frees: a close on another thread first
// waits for it to stop at its next stop point (stop_main_thread).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "misc/qy_crash.h"
#include "misc/qy_errors.h"
#include "misc/qy_fatal.h"
#include "misc/qy_profiler.h"
#include "misc/qy_utils.h"
#include "mtask/mainThreadStop.h"
#include "mtask/multiTask.h"
#include "mtask/parallelChunks.h"
#include "mtask/taskQueues.h"
#include "mtask/threadOwnTime.h"

std::thread::id main_thread_id;
DynArray<MultiTask*> task_current;
std::atomic<int> task_worker_count{0};
std::atomic<bool> task_workers_stop{false};
// Set once the main thread waits in stop_this_thread for the process to end.
std::atomic<bool> task_main_stopped{false};
// Set by a close on another thread, which then waits for the main thread to stop.
static std::atomic<bool> task_main_stop_asked{false};
TaskQueue& task_common_queue = *new TaskQueue(192);
TaskQueue& task_main_queue = *new TaskQueue(192);

static thread_local int this_thread_task_index = 0;
// How many task runs enclose the current point of this thread.
static thread_local int this_thread_task_depth = 0;
// How many StoppableWork scopes enclose it.
static thread_local int this_thread_stoppable = 0;

// Worker i's handle at i - 1. Never destroyed: a worker still running at exit must
// not meet its handle's destructor.
static std::thread* task_threads = nullptr;
// Worker i's flag at i - 1: set once the worker counts as stopped without leaving its loop.
static std::atomic<bool>* task_workers_held = nullptr;
// Where worker i is, at i - 1, so that a close that times out says it of every
// worker it still waits for, in a task or not.
enum WorkerPlace { WORKER_STARTING, WORKER_IN_LOOP, WORKER_LEFT };
static std::atomic<int>* task_worker_places = nullptr;
// Each thread's kernel id by thread index, 0 until the thread has started.
static std::atomic<int>* task_thread_ids = nullptr;
static std::atomic<std::thread::id> task_closing_thread;
// The wall time bounds a thread in a task on any load: an endless loop that
// gets a sliver of a processor would take minutes to reach the own time limit.
TaskCloseLimits task_close_limits;

int task_thread_index() { return this_thread_task_index; }

namespace {

MultiTask* task_of(int threadIndex) {
  return std::atomic_ref<MultiTask*>(task_current[threadIndex]).load(std::memory_order_relaxed);
}

}  // namespace

MultiTask* running_task() {
  if (this_thread_task_index >= task_current.num) return nullptr;  // before the system starts
  return task_of(this_thread_task_index);
}

namespace {

const uint32_t TASK_BLOCK_COLOR = 0xFFE0E0E0;
// Reading a thread's own time takes a few system calls: not at every poll.
const auto CLOSE_CLOCK_STEP = std::chrono::milliseconds(10);
const auto IDLE_PAUSE = std::chrono::microseconds(100);

// Gives the processor away while there is nothing to run. Not sched_yield: the
// scheduler pushes a yielding thread's deadline a slice further with each call,
// so a worker that has polled for a while waits behind every busy thread for
// whole rounds, and on a loaded machine a close waited seconds for idle workers
// to see the stop flag. A sleeper is placed afresh when it wakes.
void idle_pause() { std::this_thread::sleep_for(IDLE_PAUSE); }

bool take_task(bool skipCommon, MultiTask*& task) {
  if (std::this_thread::get_id() == main_thread_id && task_main_queue.try_dequeue(task)) return true;
  return !skipCommon && task_common_queue.try_dequeue(task);
}

// The running task of a thread index, visible to dump_multi_task while it runs.
// A task run inside another's wait gives the slot back to the waiting task,
// which runs on: a close that times out names it.
struct CurrentTask {
  std::atomic_ref<MultiTask*> slot;
  MultiTask* outer;
  CurrentTask(int threadIndex, MultiTask* task)
      : slot(task_current[threadIndex]), outer(slot.exchange(task, std::memory_order_relaxed)) {}
  ~CurrentTask() { slot.store(outer, std::memory_order_relaxed); }
};

void multi_task_worker(int index) {
  this_thread_task_index = index;
  task_thread_ids[index].store(current_thread_id(), std::memory_order_release);
  char name[32];
  profiler_register_thread(sformat(name, "Worker %d", index));
  // Installed first, so a processor exception on a worker ends in a fatal error naming the task.
  set_except_report_handler();
  std::atomic<int>& place = task_worker_places[index - 1];
  place.store(WORKER_IN_LOOP, std::memory_order_release);
  while (!task_workers_stop.load(std::memory_order_acquire))
    if (!MultiTask::processTasks(false, index)) idle_pause();
  place.store(WORKER_LEFT, std::memory_order_release);
  task_worker_count.fetch_sub(1, std::memory_order_acq_rel);
}

// The calling worker will never leave its loop: it counts as stopped, once.
void count_worker_as_stopped() {
  int i = this_thread_task_index;
  if (i <= 0 || task_workers_held[i - 1].exchange(true, std::memory_order_acq_rel)) return;
  task_worker_count.fetch_sub(1, std::memory_order_acq_rel);
}

// The calling thread, the main thread or a worker, will never go back to what
// it ran: a close does not wait for it.
void count_thread_as_stopped() {
  if (std::this_thread::get_id() == main_thread_id) task_main_stopped.store(true, std::memory_order_release);
  count_worker_as_stopped();
}

}  // namespace

void stop_this_thread() {
  count_thread_as_stopped();
  wait_for_process_end();
}

namespace {

bool closed_by_another_thread() {
  return task_workers_stop.load(std::memory_order_acquire) &&
         task_closing_thread.load(std::memory_order_acquire) != std::this_thread::get_id();
}

bool stoppable_here() { return this_thread_stoppable > 0 && this_thread_task_index > 0; }

[[noreturn]] void give_up_stoppable_work() {
  MultiTask* task = std::atomic_ref<MultiTask*>(task_current[this_thread_task_index]).load(std::memory_order_relaxed);
  debug("worker %d gives up task \"%s\" for the close", this_thread_task_index, task ? task->getName() : "");
  stop_this_thread();
}

struct TaskDepth {
  TaskDepth() { this_thread_task_depth++; }
  ~TaskDepth() { this_thread_task_depth--; }
};

// The serial twin of the task graph: QY_TASK_THREADS=1 runs every task on the
// main thread, which makes ordering bugs easy to corner.
int thread_count_override(int threads) {
  const char* env = getenv("QY_TASK_THREADS");
  int n = env ? atoi(env) : 0;
  return n > 0 ? n : threads;
}

// A worker that left its loop still runs its thread-local destructors, some of them
// the game module's code; only its end lets the module go.
void join_workers() {
  for (int i = 1; i < task_current.num; i++) {
    std::thread& t = task_threads[i - 1];
    if (!t.joinable()) continue;
    if (task_workers_held[i - 1].load(std::memory_order_acquire))
      t.detach();  // the closing worker among them
    else
      t.join();
  }
}

// A close on another thread must not free what a task the main thread is
// still in uses: the main thread stops at its next scheduling point.
bool main_thread_in_task() {
  if (std::this_thread::get_id() == main_thread_id || task_main_stopped.load(std::memory_order_acquire)) return false;
  return task_of(0) != nullptr;
}

bool close_waits_for(int i) {
  if (i == 0) return main_thread_in_task();
  return task_worker_places[i - 1].load(std::memory_order_acquire) != WORKER_LEFT &&
         !task_workers_held[i - 1].load(std::memory_order_acquire);
}

// The own time since the close began of each thread in a task, its clock
// started at the first look. A thread outside any task is never judged: none
// goes back into one after the close, which lets no worker take a task from its
// loop and stops the main thread at its next.
struct CloseWatch {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), lastLook = start;
  DynArray<ThreadOwnClock> clocks;

  CloseWatch() {
    clocks.resize(task_current.num);
    look(start);
  }
  // True when a thread the close waits for in a task has had a bound.
  bool look(std::chrono::steady_clock::time_point now) {
    bool hung = false;
    for (int i = 0; i < clocks.num; i++) {
      if (!close_waits_for(i) || !task_of(i)) continue;
      if (!clocks[i].tid) clocks[i].tid = task_thread_ids[i].load(std::memory_order_acquire);
      if (update_own_time(clocks[i]) >= task_close_limits.ownTime.count() ||
          now - start > task_close_limits.wallTime)
        hung = true;
    }
    return hung;
  }
  bool timedOut() {
    auto now = std::chrono::steady_clock::now();
    if (now - lastLook < CLOSE_CLOCK_STEP) return false;
    lastLook = now;
    return look(now);
  }
};

// Says where each thread the close still waits for is, naming the task it
// runs. A task may end as it is named: the process exits right after.
void log_held_threads() {
  MultiTask* mainTask = task_of(0);
  if (close_waits_for(0) && mainTask) debug("main thread still runs task \"%s\"", mainTask->getName());
  for (int i = 1; i < task_current.num; i++) {
    int place = task_worker_places[i - 1].load(std::memory_order_acquire);
    if (place == WORKER_LEFT || task_workers_held[i - 1].load(std::memory_order_acquire)) continue;
    MultiTask* task = task_of(i);
    if (task)
      debug("worker %d still runs task \"%s\"", i, task->getName());
    else
      debug("worker %d is %s", i, place == WORKER_STARTING ? "starting" : "between tasks");
  }
}

void dump_queue(TaskQueue& queue) {
  debug("size: %d", int(queue.size_approx()));
  MultiTask* task;
  while (queue.try_dequeue(task)) task->dump();
}

// Frees what the close leaves queued, and each waiting task once every task
// it waits for is among them: no thread will run or finish any of them. A task
// its owner keeps stays for the owner to delete; so does a waiting task with a
// sub-task still running on a thread the close has held.
void free_given_up_tasks() {
  DynArray<MultiTask*> tasks;
  MultiTask* task;
  while (task_common_queue.try_dequeue(task)) tasks.push(task);
  while (task_main_queue.try_dequeue(task)) tasks.push(task);
  for (int i = 0; i < tasks.num; i++) {
    MultiTask* waiting = tasks[i]->dependant;
    if (waiting && waiting->state.load(std::memory_order_acquire) == MultiTask::WAITING &&
        waiting->pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
      tasks.push(waiting);
  }
  for (MultiTask* t : tasks)
    if (!t->keptByOwner) delete t;
}

}  // namespace

void task_queue_push(TaskQueue& queue, MultiTask* task) {
  if (!queue.enqueue(task)) fatal("task queue cannot grow: task \"%s\" lost", task->getName());
}

bool MultiTask::processTasks(bool skipCommon, int threadIndex) {
  ASSERT(threadIndex>=0 && threadIndex<task_current.num);
  main_thread_stop_point();
  // After another thread's close: the main thread stops at once, and so does a
  // worker waiting inside stoppable work; a worker at the top of its loop leaves
  // it, and a worker waiting inside another task finishes what it can, stopping
  // where it is once nothing is queued and no other worker runs anything it
  // might wait for.
  bool closed = closed_by_another_thread();
  if (closed && this_thread_task_index == 0) stop_this_thread();
  if (closed && stoppable_here()) give_up_stoppable_work();
  if (closed && this_thread_task_depth == 0) return false;
  MultiTask* task = nullptr;
  try {
    if (!take_task(skipCommon, task)) {
      if (closed && task_worker_count.load(std::memory_order_acquire) <= 1) stop_this_thread();
      return false;
    }
    ProfilerBlock block(task->getName(), TASK_BLOCK_COLOR);
    CurrentTask current(threadIndex, task);
    TaskDepth depth;
    task->run();
  } catch (...) {
    if (std::this_thread::get_id() == main_thread_id) throw;
    debug("ERROR: exception in worker thread!");
    if (task) fatal("Exception while running task \"%s\"", task->getName());
    fatal("Exception in worker thread");
  }
  return true;
}

StoppableWork::StoppableWork() { this_thread_stoppable++; }
StoppableWork::~StoppableWork() { this_thread_stoppable--; }

bool in_stoppable_work() { return this_thread_stoppable > 0; }

void task_stop_point() {
  if (stoppable_here() && closed_by_another_thread()) give_up_stoppable_work();
}

void init_multi_task(int threads) {
  ASSERT(main_thread_id==std::thread::id());
  main_thread_id = std::this_thread::get_id();
  threads = thread_count_override(threads);
  if (threads < 1) threads = int(std::thread::hardware_concurrency());
  debug("starting %d worker threads", threads < 1 ? 0 : threads - 1);
  task_current.resize(threads > 1 ? threads : 1);
  delete[] task_threads;  // a test may start the system again after closing it
  delete[] task_workers_held;
  delete[] task_worker_places;
  delete[] task_thread_ids;
  task_workers_stop.store(false, std::memory_order_release);
  task_main_stopped.store(false, std::memory_order_release);
  task_main_stop_asked.store(false, std::memory_order_release);
  task_closing_thread.store(std::thread::id(), std::memory_order_release);
  task_threads = new std::thread[task_current.num - 1];
  task_workers_held = new std::atomic<bool>[task_current.num - 1]{};
  task_worker_places = new std::atomic<int>[task_current.num - 1]{};
  task_thread_ids = new std::atomic<int>[task_current.num]{};
  task_thread_ids[0].store(current_thread_id(), std::memory_order_release);
  fatal_thread_hook = count_thread_as_stopped;
  for (int i = 1; i < threads; i++) {
    task_worker_count.fetch_add(1, std::memory_order_acq_rel);
    task_threads[i - 1] = std::thread(multi_task_worker, i);
  }
}

void close_multi_task() {
  // A fatal error before the system started reaches here through the shutdown.
  if (task_current.num == 0) return;
  debug("stopping %d worker threads...", task_worker_count.load());
  // A fatal error on a worker reaches here through the shutdown: that worker
  // never goes back to its loop.
  count_worker_as_stopped();
  task_closing_thread.store(std::this_thread::get_id(), std::memory_order_release);
  task_workers_stop.store(true, std::memory_order_release);
  CloseWatch watch;
  while (task_worker_count.load(std::memory_order_acquire) > 0 || main_thread_in_task()) {
    if (watch.timedOut()) {
      debug("timed out while stopping worker threads");
      log_held_threads();
      fflush(nullptr);
      _Exit(100);
    }
    idle_pause();
  }
  join_workers();
  free_given_up_tasks();
  debug("stopped all worker threads");
}

void stop_main_thread() {
  if (main_thread_id == std::thread::id() || std::this_thread::get_id() == main_thread_id) return;
  task_main_stop_asked.store(true, std::memory_order_release);
  auto until = std::chrono::steady_clock::now() + task_close_limits.wallTime;
  while (!task_main_stopped.load(std::memory_order_acquire)) {
    if (std::chrono::steady_clock::now() > until) {
      debug("timed out while stopping the main thread");
      fflush(nullptr);
      _Exit(100);
    }
    idle_pause();
  }
}

bool main_thread_stop_asked() { return task_main_stop_asked.load(std::memory_order_acquire); }

void main_thread_stop_point() {
  if (main_thread_stop_asked() && std::this_thread::get_id() == main_thread_id) stop_this_thread();
}

void dump_multi_task() {
  debug("current tasks:");
  for (int i = 0; i < task_current.num; i++) {
    MultiTask* task = std::atomic_ref<MultiTask*>(task_current[i]).load(std::memory_order_relaxed);
    if (task)
      task->dump();
    else
      debug("%d: none", i);
  }
  debug("common queue:");
  dump_queue(task_common_queue);
  debug("main queue:");
  dump_queue(task_main_queue);
}

#if defined(__SANITIZE_THREAD__)
// The queue synchronises the reuse of its blocks through atomic_thread_fence,
// which ThreadSanitizer does not model; it then reports the slot write of a
// recycled block as racing with the read of its previous element. Reports whose
// stacks pass through the queue's internals are such false positives.
extern "C" const char* __tsan_default_suppressions() { return "race:moodycamel::ConcurrentQueue\n"; }
#endif
