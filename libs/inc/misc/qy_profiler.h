// The profiler layer: named blocks with a colour, named events and per-thread
// names, the operations the engine places around its stages and tasks.
//
// No profiler library is packaged here. While enabled, this layer records every
// block that closes (up to PROFILER_MAX_BLOCKS, then it stops recording) and
// writes them to a file of its own text format on request:
//
//   line 1: "qyprof 1 <block count>"
//   then one line per block, in the order the blocks closed:
//   "<thread name or ->\t<depth>\t<begin usec>\t<end usec>\t<colour, 8 hex digits>\t<name>"
//
// Times are microseconds since the program's start; depth 1 is a thread's
// outermost block. Block names are copied (at most 63 characters kept), so a
// name may die before its block closes. A dump forgets the blocks it wrote.
#pragma once

#include <cstdint>

// Names the calling thread (the text is copied, at most 63 characters kept); a
// second registration of the same thread is ignored.
void profiler_register_thread(const char* name);
// The calling thread's registered name, null when it has none.
const char* profiler_thread_name();

void profiler_set_enabled(bool on);
bool profiler_is_enabled();

void profiler_begin_block(const char* name, uint32_t color);
// Without an open block on the calling thread it does nothing, so a caller may
// close whatever is open by ending more blocks than there are.
void profiler_end_block();
// Open blocks on the calling thread.
int profiler_block_depth();
void profiler_event(const char* name, uint32_t color);

enum : int { PROFILER_MAX_BLOCKS = 1 << 20 };
// Writes the recorded blocks and forgets them; the number written, -1 (and
// nothing forgotten) when the file cannot be written.
int profiler_dump_blocks_to_file(const char* path);

// A block that ends with its scope.
struct ProfilerBlock {
  ProfilerBlock(const char* name, uint32_t color) { profiler_begin_block(name, color); }
  ~ProfilerBlock() { profiler_end_block(); }
  ProfilerBlock(const ProfilerBlock&) = delete;
  ProfilerBlock& operator=(const ProfilerBlock&) = delete;
};
