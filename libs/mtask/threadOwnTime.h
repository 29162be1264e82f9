// A thread's own time: the time it ran or slept of its own accord (a deadlock,
// an endless loop, a long computation), leaving out the time it was runnable
// but waited for a processor. On a loaded machine, or at a low priority, a
// thread can wait seconds to run at all; by its own time it is as quick as on
// an idle machine. Read from Linux's per-thread schedstat: the time run and the
// time waited on a run queue. Where it cannot be read, the wall time counts.
#pragma once

#include <cstdint>

struct ThreadOwnClock {
  int tid = 0;  // the kernel's thread id; 0 while unknown (no time counts)
  bool started = false;
  int64_t wallNs = 0, runNs = 0, waitNs = 0;  // the readings of the last update
  int64_t ownNs = 0;                          // own time since the first update
};

// The calling thread's kernel id.
int current_thread_id();

// Adds the own time since the last update and returns the total. The first
// update of a known thread only takes the readings.
int64_t update_own_time(ThreadOwnClock& clock);
