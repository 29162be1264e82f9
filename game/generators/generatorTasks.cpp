/*
 * Tracks generator runs by id from start to removal. Adding one converts its parameters, enters a
 * task in the map and schedules it; status, file and wait calls then look the id up and test
 * whether the task has finished. Waiting threads run ready tasks themselves between checks.
 * Removal deletes a finished task at once and parks any other in a list that later add and remove
 * calls sweep. One mutex guards the map, that list and the id counter.
 */
#include "generatorTasks.h"

#include <mutex>
#include <thread>
#include <unordered_map>

#include "generatorTask.h"
#include "misc/qy_fatal.h"
#include "mtask/parallelChunks.h"
#include "squirrel/sqbind_class.h"

namespace {

std::unordered_map<int32_t, GeneratorTask*> generator_tasks;
std::mutex generator_tasks_mutex;
int32_t next_generator_task_id = 1;
// Removed while queued or running: freed once the task system is done with them.
DynArray<GeneratorTask*> removed_tasks;

// Callers hold the registry mutex, so the lock order is registry first, then task; taking them the
// other way round could deadlock.
bool is_finished(GeneratorTask* task) {
  std::lock_guard<std::mutex> lock(task->mutex);
  return task->state.load() == MultiTask::FINISHED;
}

// Under the registry mutex.
void sweep_removed_tasks() {
  // Walks from the end, so whatever an erase moves into slot i has already been looked at.
  for (int i = removed_tasks.num - 1; i >= 0; i--)
    if (is_finished(removed_tasks[i])) {
      delete removed_tasks[i];
      removed_tasks.eraseFast(i, 1);
    }
}

GeneratorTask* find_task(int id) {
  auto it = generator_tasks.find(id);
  return it == generator_tasks.end() ? nullptr : it->second;
}

// Element i of the ids array (a weak reference looks through to its target).
int id_at(const sqbind::SqObject& ids, int i) {
  SQVM* vm = ids.vm;
  const SQInteger top = sq_gettop(vm);
  // Covers the throwing exits; the normal one resets the stack itself.
  sqbind::StackOnThrow restore(vm);
  sqbind::push_deref(vm, ids);
  sq_pushinteger(vm, i);
  if (SQ_FAILED(sq_get(vm, -2))) throw sqbind::SquirrelError(vm);
  if (sq_gettype(vm, -1) != OT_INTEGER) sqbind::throw_type_error();
  SQInteger id = 0;
  sq_getinteger(vm, -1, &id);
  sq_settop(vm, top);
  return int(id);
}

// The ids of a wait must be an array (a weak reference to one counts).
void require_array(const sqbind::SqObject& ids) {
  // Checked first because the stack calls below need a VM.
  if (!ids.vm) sqbind::throw_type_error();
  sqbind::push_deref(ids.vm, ids);
  const bool isArray = sq_gettype(ids.vm, -1) == OT_ARRAY;
  sq_pop(ids.vm, 1);
  if (!isArray) sqbind::throw_type_error();
}

// Runs one ready task here, or gives the processor up when there is none.
void run_one_task() {
  if (!MultiTask::processTasks(false, task_thread_index())) std::this_thread::yield();
}

}  // namespace

int add_generator_task(const char* name, sqbind::SqObject params) {
  // On the heap because the task takes ownership of it. It is set to null before the conversion,
  // so release() finds a valid tag even if that throws at once.
  auto* top = static_cast<GenParam*>(dlmalloc(sizeof(GenParam)));
  ASSERT(top);
  *top = {GP_NULL, 0};
  try {
    gen_param_from_script(params, top);
  } catch (const sqbind::SquirrelError& e) {
    debug("ERROR: invalid parameter in add_generator_task(): %s", e.msg);
    top->release();
    dlfree(top);
    std::lock_guard<std::mutex> lock(generator_tasks_mutex);
    // The id gets no map entry, so its status reads as -1 and a wait on it counts it as done.
    return next_generator_task_id++;
  }
  std::lock_guard<std::mutex> lock(generator_tasks_mutex);
  sweep_removed_tasks();
  const int32_t id = next_generator_task_id++;
  auto* task = new GeneratorTask(name, top);
  // Entered and scheduled under one lock, so no other registry call sees the task half set up.
  generator_tasks[id] = task;
  task->schedule();
  return id;
}

int get_generator_task_status(int id) {
  std::lock_guard<std::mutex> lock(generator_tasks_mutex);
  GeneratorTask* task = find_task(id);
  if (!task) return -1;
  if (!is_finished(task)) return 0;
  // `failed` is written by the running task, so it is read only after the finished check.
  return task->failed ? -1 : 1;
}

void get_generator_task_files(int id, DynArray<String>& out) {
  std::lock_guard<std::mutex> lock(generator_tasks_mutex);
  GeneratorTask* task = find_task(id);
  if (!task || !is_finished(task)) return;
  out.clear();
  // Copies the names, since the task may be removed as soon as the lock is released.
  for (const String& f : task->files) out.push(f);
}

void wait_for_generators(sqbind::SqObject ids) {
  require_array(ids);
  for (;;) {
    bool done = true;
    {
      std::lock_guard<std::mutex> lock(generator_tasks_mutex);
      for (int i = 0; i < ids.size(); i++) {
        // Unknown ids don't hold up the wait: for [4, 9] with 9 already removed, only task 4
        // counts. id_at may throw here, and the guard then releases the mutex.
        GeneratorTask* task = find_task(id_at(ids, i));
        if (task && !is_finished(task)) {
          done = false;
          break;
        }
      }
    }
    if (done) return;
    // Runs outside the lock; a long task would otherwise block every other registry call.
    run_one_task();
  }
}

void wait_for_all_generators() {
  for (;;) {
    bool done = true;
    {
      std::lock_guard<std::mutex> lock(generator_tasks_mutex);
      // Looks at the map only, so tasks removed while unfinished are not waited for.
      for (auto& [id, task] : generator_tasks)
        if (!is_finished(task)) {
          done = false;
          break;
        }
    }
    if (done) return;
    run_one_task();
  }
}

void remove_generator_task(int id) {
  std::lock_guard<std::mutex> lock(generator_tasks_mutex);
  sweep_removed_tasks();
  auto it = generator_tasks.find(id);
  if (it == generator_tasks.end()) return;
  // An unfinished task may still be in use by the task system, so it is parked instead of deleted.
  if (is_finished(it->second)) delete it->second;
  else removed_tasks.push(it->second);
  generator_tasks.erase(it);
}

void remove_finished_generator_tasks() {
  std::lock_guard<std::mutex> lock(generator_tasks_mutex);
  sweep_removed_tasks();
  for (auto it = generator_tasks.begin(); it != generator_tasks.end();) {
    if (is_finished(it->second)) {
      delete it->second;
      // erase() returns the next entry, so the iterator is advanced only in the other branch.
      it = generator_tasks.erase(it);
    } else {
      ++it;
    }
  }
}

// Deletes without a finished check, so no task may be running. The id counter is left alone, and
// ids stay unique afterwards.
void free_generator_tasks() {
  std::lock_guard<std::mutex> lock(generator_tasks_mutex);
  for (auto& [id, task] : generator_tasks) delete task;
  generator_tasks.clear();
  for (GeneratorTask* task : removed_tasks) delete task;
  removed_tasks.clear();
}

void bind_generators(SQVM* vm) {
  sqbind::bindFunction(vm, &add_generator_task, "add_generator_task");
  sqbind::bindFunction(vm, &get_generator_task_status, "get_generator_task_status");
  sqbind::bindFunction(vm, &wait_for_generators, "wait_for_generators");
  sqbind::bindFunction(vm, &wait_for_all_generators, "wait_for_all_generators");
  sqbind::bindFunction(vm, &remove_generator_task, "remove_generator_task");
  sqbind::bindFunction(vm, &remove_finished_generator_tasks, "remove_finished_generator_tasks");
}
