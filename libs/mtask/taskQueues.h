// The two ready queues, shared by the task objects and the scheduler.
#pragma once

#include <concurrentqueue/concurrentqueue.h>

class MultiTask;

using TaskQueue = moodycamel::ConcurrentQueue<MultiTask*>;

// Both live until the process ends: a worker left running by a fatal error may
// still reach them while the program exits. The close empties them.
// Ready tasks for any thread.
extern TaskQueue& task_common_queue;
// Ready tasks pinned to the main thread.
extern TaskQueue& task_main_queue;

// Enqueues through the calling thread's implicit producer. A queue that cannot
// grow would lose the task and strand its dependants, so that is fatal.
void task_queue_push(TaskQueue& queue, MultiTask* task);
