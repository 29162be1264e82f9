// Splitting a loop over the task system from any thread that may wait: the
// caller runs queued tasks until every chunk has finished. Chunks are fixed by
// the caller, never by the worker count, so results that depend on how work is
// split cannot depend on the machine.
#pragma once

#include <functional>

// The calling thread's index for MultiTask::processTasks: 0 on the main
// thread, the worker's index on a worker.
int task_thread_index();

// Runs fn(0) .. fn(count - 1), on the workers when the task system runs with
// more than one thread, else in order on the calling thread. Called inside
// StoppableWork, the chunks are stoppable work wherever they run.
void run_parallel_chunks(const char* name, int count, const std::function<void(int)>& fn);
