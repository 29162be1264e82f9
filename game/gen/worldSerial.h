// Counts the worlds the engine had the module begin (generated or loaded). A
// new world often takes the memory of the one before it, so what was laid on
// a world tells it from its successor by this number.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> world_serial;
