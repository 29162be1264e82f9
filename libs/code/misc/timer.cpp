// The tick clock over CLOCK_MONOTONIC. Conversions multiply before they divide
// in 128 bits: with nanosecond ticks a 64-bit product would overflow after a few
// hours of uptime.
#include "misc/qy_time.h"

#include <time.h>

int64_t perf_counter_freq = 4294967297LL;
double perf_counter_inv_freq = 1.0;
int64_t perf_counter_start = 0;

namespace {

int64_t read_counter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t scale(int64_t value, int64_t mul, int64_t div) { return int64_t(__int128(value) * mul / div); }

}  // namespace

void init_timer() {
  perf_counter_freq = 1000000000LL;
  perf_counter_inv_freq = 1.0 / double(perf_counter_freq);
  perf_counter_start = read_counter();
}

int64_t get_ref_time() { return read_counter(); }
int64_t get_time_since_start() { return read_counter() - perf_counter_start; }
int64_t time_ticks_per_sec() { return perf_counter_freq; }

int get_time_msec(int64_t ticks) { return int(scale(ticks, 1000, perf_counter_freq)); }
int get_time_usec(int64_t ticks) { return int(scale(ticks, 1000000, perf_counter_freq)); }
float get_time_sec(int64_t ticks) { return float(double(ticks) * perf_counter_inv_freq); }
int64_t msec_to_ticks(int ms) { return scale(ms, perf_counter_freq, 1000); }
