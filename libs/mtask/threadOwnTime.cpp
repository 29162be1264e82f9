// The state (R, S, D, ...) tells how to read an interval. A sleeping thread has
// run since it last waited on a run queue, so its wait total is up to date: the
// interval less the waits that ended in it is its own. A runnable thread may be
// waiting right now, a wait the total does not hold until it ends: only the
// time it ran is sure to be its own. Stopped by a debugger, no time counts.
#include "mtask/threadOwnTime.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

int64_t wall_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The file's text, NUL-ended; false when it cannot be read.
bool read_thread_file(int tid, const char* name, char* text, size_t size) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%d/%s", tid, name);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = read(fd, text, size - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = 0;
  return true;
}

bool read_schedstat(int tid, int64_t& run, int64_t& wait) {
  char text[128];
  return read_thread_file(tid, "schedstat", text, sizeof text) &&
         sscanf(text, "%" SCNd64 " %" SCNd64, &run, &wait) == 2;
}

// The state letter after the name in parentheses (which may hold any character).
char read_state(int tid) {
  char text[512];
  if (!read_thread_file(tid, "stat", text, sizeof text)) return '?';
  const char* end = strrchr(text, ')');
  return end && end[1] == ' ' ? end[2] : '?';
}

int64_t own_part(char state, int64_t wall, int64_t run, int64_t wait) {
  switch (state) {
    case 'R': return run;
    case 'T':
    case 't': return 0;
    default: return wall > wait ? wall - wait : 0;
  }
}

}  // namespace

int current_thread_id() { return int(syscall(SYS_gettid)); }

int64_t update_own_time(ThreadOwnClock& clock) {
  if (clock.tid == 0) return clock.ownNs;
  int64_t now = wall_ns(), run = 0, wait = 0;
  bool read = read_schedstat(clock.tid, run, wait);
  if (clock.started) {
    if (read)
      clock.ownNs += own_part(read_state(clock.tid), now - clock.wallNs, run - clock.runNs, wait - clock.waitNs);
    else
      clock.ownNs += now - clock.wallNs;
  }
  clock.started = true;
  clock.wallNs = now, clock.runNs = run, clock.waitNs = wait;
  return clock.ownNs;
}
