// The "PerfTimer" class.
#include "squirrel/sqbind_perfTimer.h"

#include <new>

#include "misc/qy_time.h"

using sqbind::SquirrelError;

namespace {

void perf_timer_ctor(SQVM* vm) {
  void* block = dlmalloc(sizeof(SqPerfTimer));
  if (!block) throw SquirrelError("PerfTimer: out of memory");
  SqPerfTimer* p = new (block) SqPerfTimer{get_ref_time()};
  try {
    sqbind::initInst(p, vm);
  } catch (const SquirrelError&) {
    dlfree(p);  // no instance owns it
    throw;
  }
}

// A null operand reads as a null pointer; it has no stamp to compare.
SqPerfTimer* operand(SqPerfTimer* other) {
  if (!other) throw SquirrelError("PerfTimer: null operand");
  return other;
}

}  // namespace

float SqPerfTimer::sub(SqPerfTimer* other) { return get_time_sec(stamp - operand(other)->stamp); }

int SqPerfTimer::cmp(SqPerfTimer* other) {
  int64_t o = operand(other)->stamp;
  return stamp == o ? 0 : (stamp > o ? 1 : -1);
}

void bind_perf_timer(SQVM* vm) {
  sqbind::ClassBinder<SqPerfTimer>(vm, "PerfTimer", nullptr)
      .ctor(&perf_timer_ctor)
      .method(&SqPerfTimer::sub, "_sub")
      .method(&SqPerfTimer::cmp, "_cmp");
}
