// Counts read from a save, checked before anything is allocated or indexed.
#pragma once

#include <cstdint>

#include "misc/qy_streams.h"

[[noreturn]] void throw_load(InputStream& in, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A uint32 count of at most `max` items, each needing at least bytesPerItem of
// the bytes left; `what` names it in the error.
uint32_t read_count(InputStream& in, uint32_t max, int bytesPerItem, const char* what);
