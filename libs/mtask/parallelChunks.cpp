#include "mtask/parallelChunks.h"

#include "mtask/multiTask.h"

void run_parallel_chunks(const char* name, int count, const std::function<void(int)>& fn) {
  if (task_current.num <= 1 || count <= 1) {
    for (int i = 0; i < count; i++) fn(i);
    return;
  }
  DummyTask root(name);
  for (int i = 0; i < count; i++)
    root.addSub(new FuncTask(name, [&fn, i](FuncTask*) {
      fn(i);
      return MultiTask::KILL;
    }));
  root.schedule();
  int self = task_thread_index();
  while (!root.isFinished()) MultiTask::processTasks(false, self);
}
