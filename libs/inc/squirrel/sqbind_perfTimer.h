// The script class "PerfTimer": one reading of the performance counter, for
// measuring elapsed time from scripts. The native object is the 64-bit reading in
// an 8-byte dlmalloc block owned by its script instance.
#pragma once

#include <cstdint>

#include "squirrel/sqbind.h"

struct SqPerfTimer {
  int64_t stamp;

  // Seconds from `other` to this one.
  float sub(SqPerfTimer* other);
  // 0 when equal, 1 when this one is later, -1 when earlier.
  int cmp(SqPerfTimer* other);
};
SQBIND_CLASS(SqPerfTimer, "PerfTimer", HeapBlock);

void bind_perf_timer(SQVM* vm);
