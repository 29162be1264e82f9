// Helpers shared by the task-system tests.
#pragma once

#include <atomic>
#include <functional>

#include "mtask/multiTask.h"

// Runs queued tasks on the main thread until the task has finished.
void run_until_finished(MultiTask& task);

// Redirects standard output into standard error, so that a death test can match
// the log lines of its child process.
void log_to_stderr();

// Ends a death-test child at once: the workers keep running, so the
// static objects they use must not be destroyed under them.
[[noreturn]] void end_child(int code);

// A FuncTask that counts its destruction.
class CountedTask : public FuncTask {
 public:
  CountedTask(const char* name, Func f, std::atomic<int>& destroyed, std::thread::id target = {})
      : FuncTask(name, std::move(f), target), destroyed(destroyed) {}
  ~CountedTask() override { destroyed.fetch_add(1); }

  std::atomic<int>& destroyed;
};
