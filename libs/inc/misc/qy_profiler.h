// The profiler layer: named blocks with a colour, named events and per-thread
// names, the operations the engine places around its stages and tasks.
//
// No profiler library is packaged here. This layer keeps the thread names and
// checks that blocks nest, but records no timeline yet: a recorder and its dump
// file belong behind these same calls.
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
void profiler_end_block();
// Open blocks on the calling thread.
int profiler_block_depth();
void profiler_event(const char* name, uint32_t color);

// A block that ends with its scope.
struct ProfilerBlock {
  ProfilerBlock(const char* name, uint32_t color) { profiler_begin_block(name, color); }
  ~ProfilerBlock() { profiler_end_block(); }
  ProfilerBlock(const ProfilerBlock&) = delete;
  ProfilerBlock& operator=(const ProfilerBlock&) = delete;
};
