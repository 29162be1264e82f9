// The hook a recorder sets to see the profiler's blocks.
#pragma once

#include <cstdint>

// Told of every block's start and end on every thread while set, with the
// block's depth on its thread (1 for an outermost block). A listener set
// inside open blocks sees their ends without their starts.
struct ProfilerListener {
  void (*begin)(const char* name, uint32_t color, int depth);
  void (*end)(int depth);
};
// One listener at a time; null removes it. The listener must outlive its use.
void profiler_set_listener(const ProfilerListener* listener);
