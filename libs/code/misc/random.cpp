/*
 * Defines two separate atomic seeds that start at the same value.
 */
#include "misc/qy_random.h"

std::atomic<uint64_t> game_rnd_seed{12345};
std::atomic<uint64_t> render_rnd_seed{12345};
