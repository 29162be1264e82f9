// The timing rule of the benchmarks: the best of several repetitions, in wall
// time or in the calling thread's CPU time (on a busy machine a thread waits
// for a core most of the wall time).
#pragma once

#include <time.h>

#include <chrono>

template <class F>
double best_seconds(int reps, F&& f) {
  double best = 1e30;
  for (int i = 0; i < reps; i++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

inline double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <class F>
double best_thread_seconds(int reps, F&& f) {
  double best = 1e30;
  for (int i = 0; i < reps; i++) {
    double t0 = thread_seconds();
    f();
    double s = thread_seconds() - t0;
    if (s < best) best = s;
  }
  return best;
}
