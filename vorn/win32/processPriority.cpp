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
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

int app_process_priority = 0;

namespace {
bool can_return_to_normal() {
  rlimit r;
  if (geteuid() == 0) return true;
  return getrlimit(RLIMIT_NICE, &r) == 0 && (r.rlim_cur == RLIM_INFINITY || r.rlim_cur >= 20);
}

int thread_id_of(const char* name) {
  int id = 0;
  for (; *name >= '0' && *name <= '9'; name++) id = id * 10 + (*name - '0');
  return *name ? 0 : id;
}

// Plain system calls only, so a signal handler may run it.
void set_all_threads(int nice) {
  int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(dirent64) char buf[2048];
  long n;
  while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0)
    for (long at = 0; at < n; at += reinterpret_cast<const dirent64*>(buf + at)->d_reclen)
      if (int tid = thread_id_of(reinterpret_cast<const dirent64*>(buf + at)->d_name); tid > 0)
        setpriority(PRIO_PROCESS, id_t(tid), nice);
  close(fd);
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
