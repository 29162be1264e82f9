#include "misc/qy_profiler.h"

#include <atomic>
#include <cstdio>

#include "misc/qy_fatal.h"

namespace {

std::atomic<bool> profiler_enabled{false};
thread_local char thread_name[64];
thread_local int block_depth = 0;

}  // namespace

void profiler_register_thread(const char* name) {
  if (!thread_name[0]) snprintf(thread_name, sizeof thread_name, "%s", name);
}

const char* profiler_thread_name() { return thread_name[0] ? thread_name : nullptr; }

void profiler_set_enabled(bool on) { profiler_enabled.store(on, std::memory_order_relaxed); }
bool profiler_is_enabled() { return profiler_enabled.load(std::memory_order_relaxed); }

void profiler_begin_block(const char*, uint32_t) { block_depth++; }

void profiler_end_block() {
  ASSERT(block_depth>0);
  block_depth--;
}

int profiler_block_depth() { return block_depth; }

void profiler_event(const char*, uint32_t) {}
