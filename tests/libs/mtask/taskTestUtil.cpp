/*
 * Spins the calling thread through queued tasks, and gives death-test children unbuffered output
 * and an exit without destructors.
 */
#include "taskTestUtil.h"

#include <unistd.h>

#include <cstdio>

void run_until_finished(MultiTask& task) {
  while (!task.isFinished()) MultiTask::processTasks(false, 0);
}

void log_to_stderr() {
  fflush(stdout);
  dup2(2, 1);
  setvbuf(stdout, nullptr, _IONBF, 0);
}

void end_child(int code) {
  fflush(nullptr);
  _exit(code);
}
