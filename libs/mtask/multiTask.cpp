// Task objects and their state transitions. Every transition happens under the
// task's own mutex; `pending` and `state` are atomics so that isFinished and the
// queue consumers see them. Lock order: a task's own mutex, then its dependant's.
#include "mtask/multiTask.h"

#include <typeinfo>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "misc/qy_fatal.h"
#include "mtask/taskQueues.h"

MultiTask::MultiTask(const char* n) : name(n) {}

MultiTask::~MultiTask() {
  state.store(DESTROYED, std::memory_order_release);
#if defined(__SANITIZE_THREAD__)
  // std::mutex ends without pthread_mutex_destroy, and tasks live on the shared
  // heap or the stack, whose reuse ThreadSanitizer never sees: the next task in
  // this place would inherit this mutex's lock order, and a sub-task reborn as a
  // parent would close a cycle that no two live tasks can form.
  __tsan_mutex_destroy(&mutex, 0);
#endif
}

void MultiTask::dump() {
  debug("Task %p (%s) S:%d %d subs -> %p", static_cast<void*>(this), name.ptr(), state.load(), pending.load(),
        static_cast<void*>(dependant));
}

const char* MultiTask::getName() const { return name.len() ? name.ptr() : typeid(*this).name(); }

bool MultiTask::isFinished() {
  std::lock_guard<std::mutex> lock(mutex);
  return state.load(std::memory_order_acquire) == FINISHED;
}

void MultiTask::addSub(MultiTask* sub) {
  if (!sub) return;
  dependOn(sub);
  sub->schedule();
}

void MultiTask::dependOn(MultiTask* task) {
  ASSERT(task);
  ASSERT(!task->dependant);
  std::lock_guard<std::mutex> lock(mutex);
  int s = state.load(std::memory_order_acquire);
  ASSERT(s==CREATED || s==WAITING || s==RUNNING);
  task->dependant = this;
  pending.fetch_add(1, std::memory_order_acq_rel);
}

void MultiTask::schedule() {
  std::lock_guard<std::mutex> lock(mutex);
  int s = state.load(std::memory_order_acquire);
  if (pending.load(std::memory_order_acquire) > 0) {
    if (s != CREATED && s != RESTARTING) {
      dump();
      fatal("invalid task state in schedule(B): %d", s);
    }
    state.store(WAITING, std::memory_order_release);
    if (trace) debug("WAITING %s %p", getName(), static_cast<void*>(this));
    return;
  }
  if (s != CREATED && s != WAITING && s != RESTARTING) {
    dump();
    fatal("invalid task state in schedule(A): %d", s);
  }
  state.store(QUEUED, std::memory_order_release);
  if (trace) debug("QUEUED %s %p", getName(), static_cast<void*>(this));
  enqueue();
}

// Called with the task's mutex held, so the task cannot be taken before it is QUEUED.
void MultiTask::enqueue() {
  if (targetThreadId != std::thread::id()) {
    ASSERT(targetThreadId==main_thread_id);
    task_queue_push(task_main_queue, this);
  } else {
    task_queue_push(task_common_queue, this);
  }
}

// The task may be deleted when this returns (KILL, or its owner after KEEP).
void MultiTask::run() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    MultiTask* task = this;
    ASSERT(task->state.load(std::memory_order_acquire)==QUEUED);
    state.store(RUNNING, std::memory_order_release);
  }
  finishRun(process());
}

// Finishing lowers the dependant's pending count; the last sub-task to finish
// queues a WAITING dependant. A dependant that is still CREATED, RUNNING or
// RESTARTING schedules itself later and then finds nothing pending. Either way
// the dependant goes on only under its own mutex, so a KILLed task is deleted
// before that mutex is released: whoever waits for the dependant may unload the
// module whose code the task's destructor runs.
void MultiTask::finishRun(Result result) {
  std::unique_lock<std::mutex> lock(mutex);
  if (result == RESTART) {
    if (trace) debug("RESTART %s %p", getName(), static_cast<void*>(this));
    state.store(RESTARTING, std::memory_order_release);
    lock.unlock();
    schedule();
    return;
  }
  if (trace) debug("DONE %s %p", getName(), static_cast<void*>(this));
  state.store(FINISHED, std::memory_order_release);
  MultiTask* waiting = dependant;
  std::unique_lock<std::mutex> waitingLock;
  bool ready = false;
  if (waiting) {
    waitingLock = std::unique_lock<std::mutex>(waiting->mutex);
    ready = lowerDependantCount();
  }
  lock.unlock();
  if (result == KILL) {
    if (trace) debug("KILL %s %p", getName(), static_cast<void*>(this));
    delete this;
  }
  if (waitingLock) waitingLock.unlock();
  if (ready) waiting->schedule();
}

// Under both mutexes; true when this was the last sub-task of a WAITING dependant.
bool MultiTask::lowerDependantCount() {
  if (dependant->pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  int s = dependant->state.load(std::memory_order_acquire);
  if (s == WAITING) return true;
  if (s != CREATED && s != RUNNING && s != RESTARTING) {
    debug("dependant:");
    dependant->dump();
    debug("task:");
    dump();
    fatal("Invalid dependant task state: %d", s);
  }
  return false;
}

MultiTask::Result SpawningTask::process() {
  if (spawned) return KILL;
  spawned = true;
  func(this);
  return RESTART;
}
