// Linux keeps nice values per thread, so a priority class is applied to every
// thread listed under /proc/self/task. Raising priority needs privileges; what
// the system refuses is left as it is.
//
// An unprivileged process cannot lower its nice value again once raised, so
// the idle class is applied only when the way back to the normal class is
// allowed: otherwise the game would stay at idle priority after the first time
// its window lost the focus.
#include "processPriority.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

int app_process_priority = 0;

namespace {
bool can_return_to_normal() {
  rlimit r;
  if (geteuid() == 0) return true;
  return getrlimit(RLIMIT_NICE, &r) == 0 && (r.rlim_cur == RLIM_INFINITY || r.rlim_cur >= 20);
}

void set_all_threads(int nice) {
  DIR* d = opendir("/proc/self/task");
  if (!d) return;
  while (dirent* e = readdir(d)) {
    int tid = atoi(e->d_name);
    if (tid > 0) setpriority(PRIO_PROCESS, id_t(tid), nice);
  }
  closedir(d);
}
}  // namespace

int nice_of(PriorityClass cls, ThreadPriority thread) {
  static const int class_nice[] = {19, 0, -5, -10};
  static const int thread_offset[] = {0, -1, -2};
  int n = class_nice[cls] + thread_offset[thread];
  return n > 19 ? 19 : n;
}

void set_priority_levels(PriorityClass cls, ThreadPriority thread) {
  if (cls == PRIORITY_IDLE && !can_return_to_normal()) return;
  set_all_threads(nice_of(cls, THREAD_NORMAL));
  setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice_of(cls, thread));
}

void apply_process_priority() {
  if (app_process_priority == 1)
    set_priority_levels(PRIORITY_ABOVE_NORMAL, THREAD_ABOVE_NORMAL);
  else if (app_process_priority >= 2)
    set_priority_levels(PRIORITY_HIGH, THREAD_HIGHEST);
  else
    set_priority_levels(PRIORITY_NORMAL, THREAD_NORMAL);
}

int get_process_priority() { return app_process_priority; }

void set_process_priority(int level) {
  app_process_priority = level;
  apply_process_priority();
}
