// The one clock of the program: a monotonic counter read in raw ticks.
//
// Time is an int64 tick count; durations are differences of two counts and are
// converted to milliseconds, microseconds or seconds only where a value is shown,
// logged or compared with a setting. The counter is CLOCK_MONOTONIC in ticks of
// 1 ns. Until `init_timer` runs the frequency holds a placeholder, so an early
// log line gets a meaningless stamp but no conversion divides by zero.
#pragma once

#include <cstdint>

extern int64_t perf_counter_freq;       // ticks per second
extern double perf_counter_inv_freq;    // 1 / perf_counter_freq
extern int64_t perf_counter_start;      // the zero of get_time_since_start

void init_timer();
int64_t get_ref_time();
int64_t get_time_since_start();
int64_t time_ticks_per_sec();

// Truncating toward zero, then cut to 32 bits.
int get_time_msec(int64_t ticks);
int get_time_usec(int64_t ticks);
float get_time_sec(int64_t ticks);
int64_t msec_to_ticks(int ms);
