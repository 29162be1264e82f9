// Counters of the shared heap, for tests that check who frees what.
#pragma once

#include <cstddef>
#include <cstdint>

// Blocks allocated minus blocks freed by the calling thread (a realloc that
// moves counts as one of each): constant across a piece of single-threaded
// work exactly when that work frees everything it allocated.
int64_t heap_thread_live_blocks();

// Bytes of freed large blocks the heap keeps mapped for reuse (never more than 256 MiB).
size_t heap_kept_mapping_bytes();
