#include "misc/qy_profiler.h"

#include <atomic>
#include <cstdio>

#include "misc/qy_fatal.h"
#include "misc/qy_profilerListener.h"

namespace {

std::atomic<bool> profiler_enabled{false};
thread_local char thread_name[64];
thread_local int block_depth = 0;
std::atomic<const ProfilerListener*> listener{nullptr};

}  // namespace

void profiler_register_thread(const char* name) {
  if (!thread_name[0]) snprintf(thread_name, sizeof thread_name, "%s", name);
}

const char* profiler_thread_name() { return thread_name[0] ? thread_name : nullptr; }

void profiler_set_enabled(bool on) { profiler_enabled.store(on, std::memory_order_relaxed); }
bool profiler_is_enabled() { return profiler_enabled.load(std::memory_order_relaxed); }

void profiler_begin_block(const char* name, uint32_t color) {
  block_depth++;
  if (const ProfilerListener* l = listener.load(std::memory_order_acquire)) l->begin(name, color, block_depth);
}

void profiler_end_block() {
  ASSERT(block_depth>0);
  if (const ProfilerListener* l = listener.load(std::memory_order_acquire)) l->end(block_depth);
  block_depth--;
}

void profiler_set_listener(const ProfilerListener* l) { listener.store(l, std::memory_order_release); }

int profiler_block_depth() { return block_depth; }

void profiler_event(const char*, uint32_t) {}
