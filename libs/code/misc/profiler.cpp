/*
 * Records nested timed blocks per thread and writes the closed ones to a tab-separated text file.
 * Begin and end calls move a thread-local depth over a stack of open blocks, so a pair must run on
 * one thread. Closed blocks from all threads gather in one array under a mutex until a dump writes
 * them and empties it. A listener, when set, is called whether or not recording is on.
 */
#include "misc/qy_profiler.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cont/qy_dynArray.h"
#include "misc/qy_profilerListener.h"
#include "misc/qy_time.h"

namespace {

// A closed block as the dump writes it. Names are copied: a task's block is
// named by the task, which may be deleted before its block closes or is dumped.
struct ProfiledBlock {
  char name[64];
  uint32_t color;
  int depth;
  int64_t begin, end;
  char thread[64];
};

struct OpenBlock {
  char name[64];
  uint32_t color;
  int64_t begin;
};
constexpr int MAX_OPEN = 64;  // deeper blocks are counted but not recorded

std::atomic<bool> profiler_enabled{false};
thread_local char thread_name[64];
thread_local int block_depth = 0;
thread_local OpenBlock open_blocks[MAX_OPEN];
std::atomic<const ProfilerListener*> listener{nullptr};
std::mutex recorded_mutex;
DynArray<ProfiledBlock> recorded;

void copy_name(char (&to)[64], const char* name) {
  size_t n = strnlen(name, sizeof to - 1);
  memcpy(to, name, n);
  to[n] = 0;
}

void record_end() {
  const OpenBlock& o = open_blocks[block_depth - 1];
  // The end time is taken before the lock, so waiting for other threads does not lengthen the
  // block.
  ProfiledBlock b{{}, o.color, block_depth, o.begin, get_ref_time(), {}};
  memcpy(b.name, o.name, sizeof b.name);
  copy_name(b.thread, thread_name[0] ? thread_name : "-");
  std::lock_guard lock(recorded_mutex);
  // Once the array is full, further blocks are dropped until a dump clears it.
  if (recorded.size() < PROFILER_MAX_BLOCKS) recorded.push(b);
}

// With nanosecond ticks, 2,500,700 ticks after the start give 2500.
long long usec_since_start(int64_t t) { return (long long)(double(t - perf_counter_start) * perf_counter_inv_freq * 1e6); }

}  // namespace

void profiler_register_thread(const char* name) {
  // The first name given to a thread stays, cut to 63 characters.
  if (!thread_name[0]) snprintf(thread_name, sizeof thread_name, "%s", name);
}

const char* profiler_thread_name() { return thread_name[0] ? thread_name : nullptr; }

void profiler_set_enabled(bool on) { profiler_enabled.store(on, std::memory_order_relaxed); }
bool profiler_is_enabled() { return profiler_enabled.load(std::memory_order_relaxed); }

void profiler_begin_block(const char* name, uint32_t color) {
  block_depth++;
  if (block_depth <= MAX_OPEN) {
    OpenBlock& o = open_blocks[block_depth - 1];
    copy_name(o.name, name);
    // Stamped even while recording is off, since only the state at the close decides whether the
    // block is kept.
    o.color = color, o.begin = get_ref_time();
  }
  if (const ProfilerListener* l = listener.load(std::memory_order_acquire)) l->begin(name, color, block_depth);
}

void profiler_end_block() {
  if (block_depth == 0) return;
  // Called before the depth drops, so the listener gets the same depth as at the begin.
  if (const ProfilerListener* l = listener.load(std::memory_order_acquire)) l->end(block_depth);
  if (block_depth <= MAX_OPEN && profiler_is_enabled()) record_end();
  block_depth--;
}

void profiler_set_listener(const ProfilerListener* l) { listener.store(l, std::memory_order_release); }

int profiler_block_depth() { return block_depth; }

void profiler_event(const char*, uint32_t) {}

int profiler_dump_blocks_to_file(const char* path) {
  std::lock_guard lock(recorded_mutex);
  FILE* f = fopen(path, "wb");
  if (!f) return -1;
  fprintf(f, "qyprof 1 %d\n", recorded.size());
  for (const ProfiledBlock& b : recorded)
    fprintf(f, "%s\t%d\t%lld\t%lld\t%08x\t%s\n", b.thread, b.depth, usec_since_start(b.begin), usec_since_start(b.end),
            unsigned(b.color), b.name);
  bool written = fclose(f) == 0;
  if (!written) return -1;
  int n = recorded.size();
  // Reached only after a successful close; a failed dump keeps the blocks for another try.
  recorded.clear();
  return n;
}
