#include "mtask/parallelChunks.h"

#include "mtask/multiTask.h"

namespace {

// Chunks of stoppable work are stoppable on whichever worker runs them: a
// close gives a chunk's worker up before the chunk and at its stop points.
void run_chunk(const std::function<void(int)>& fn, int i, bool stoppable) {
  if (!stoppable) return fn(i);
  StoppableWork work;
  task_stop_point();
  fn(i);
}

}  // namespace

void run_parallel_chunks(const char* name, int count, const std::function<void(int)>& fn) {
  if (task_current.num <= 1 || count <= 1) {
    for (int i = 0; i < count; i++) fn(i);
    return;
  }
  DummyTask root(name);
  bool stoppable = in_stoppable_work();
  for (int i = 0; i < count; i++)
    root.addSub(new FuncTask(name, [&fn, i, stoppable](FuncTask*) {
      run_chunk(fn, i, stoppable);
      return MultiTask::KILL;
    }));
  root.schedule();
  int self = task_thread_index();
  while (!root.isFinished()) MultiTask::processTasks(false, self);
}
