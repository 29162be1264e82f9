/*
 * Checks the clock and the conversions between ticks, seconds, milliseconds and microseconds. The
 * conversions read a global frequency and its inverse, so the table tests set both through
 * FreqScope for one row at a time.
 */
#include "misc/qy_time.h"

#include <gtest/gtest.h>

namespace {

// Runs with a chosen counter frequency and puts the real one back.
struct FreqScope {
  // These initialisers run before the constructor's body, so they save the globals before it
  // overwrites them.
  int64_t saved = perf_counter_freq;
  double savedInv = perf_counter_inv_freq;
  explicit FreqScope(int64_t f) {
    perf_counter_freq = f;
    // The inverse must change with the frequency, or conversions using one would disagree with
    // those using the other.
    perf_counter_inv_freq = 1.0 / double(f);
  }
  ~FreqScope() {
    perf_counter_freq = saved;
    perf_counter_inv_freq = savedInv;
  }
};

TEST(Timer, NanosecondTicksAfterInit) {
  init_timer();
  EXPECT_EQ(time_ticks_per_sec(), 1000000000);
  EXPECT_DOUBLE_EQ(perf_counter_inv_freq, 1e-9);
  int64_t a = get_ref_time();
  int64_t b = get_ref_time();
  EXPECT_LE(a, b);
  EXPECT_GE(get_time_since_start(), 0);
  EXPECT_LT(get_time_sec(get_time_since_start()), 60.0f);
}

TEST(Timer, Conversions) {
  struct Row {
    int64_t freq, ticks;
    int msec, usec;
    float sec;
  };
  // Whole units are cut toward zero: -1500000 ns is -1 ms, and 25 ticks at 10 MHz are 2.5 and so 2
  // microseconds.
  const Row rows[] = {
      {1000000000, 1000000000, 1000, 1000000, 1.0f},
      {1000000000, 0, 0, 0, 0.0f},
      {1000000000, -1500000, -1, -1500, -0.0015f},
      {1000000000, 999999, 0, 999, 0.000999999f},
      {10000000, 10000000, 1000, 1000000, 1.0f},
      {10000000, 25, 0, 2, 0.0000025f},
      // Three hours of nanoseconds: the product overflows 64 bits; the result
      // is the exact count cut to 32 bits.
      {1000000000, 10000000000000, int(int64_t(10000000)), int(int64_t(10000000000)), 10000.0f},
  };
  for (const Row& r : rows) {
    FreqScope scope(r.freq);
    EXPECT_EQ(get_time_msec(r.ticks), r.msec) << r.ticks;
    EXPECT_EQ(get_time_usec(r.ticks), r.usec) << r.ticks;
    EXPECT_FLOAT_EQ(get_time_sec(r.ticks), r.sec) << r.ticks;
  }
}

TEST(Timer, MsecToTicks) {
  struct Row {
    int64_t freq;
    int ms;
    int64_t ticks;
  };
  // In the last row frequency times milliseconds is 9223372034707292159, just below 2^63.
  const Row rows[] = {
      {10000000, 50, 500000},
      {1000000000, 50, 50000000},
      {1000000000, -3, -3000000},
      {1000000000, 2147483647, 2147483647000000},
      {4294967297, 2147483647, 9223372034707292},  // the placeholder frequency does not overflow
  };
  for (const Row& r : rows) {
    FreqScope scope(r.freq);
    EXPECT_EQ(msec_to_ticks(r.ms), r.ticks) << r.ms;
  }
}

}  // namespace
