// What the generators share: their uniform draw, the colour blend toward a
// ramp, the row split over the task system and the fatal form of the checks.
#pragma once

#include <bit>
#include <functional>

#include "hmData.h"
#include "misc/qy_color.h"
#include "misc/qy_random.h"

// One uniform draw in [0, 1) from game_rnd_seed: 23 random mantissa bits.
inline float gen_uniform() {
  return std::bit_cast<float>(0x3F800000u | (RndGen::next32(game_rnd_seed) & 0x7FFFFFu)) - 1.0f;
}

// old + a * (target - old) per channel, alpha included, where target is the
// ramp's colour with its alpha byte replaced by `alpha` and a the ramp's alpha.
uint32_t blend_toward_ramp(uint32_t old, __m128 rampColor, int alpha);

// Runs rows(z, z + 1) for each of the 512 rows, in fixed chunks of 32 on the
// workers when there are any; the caller must not draw random numbers inside.
// Inside StoppableWork a close gives the rows up between two rows.
void for_gen_rows(const std::function<void(int z0, int z1)>& rows);

// A failed requirement is fatal, naming the condition and the caller's line
// (a builtin, not std::source_location, so that clang 14 builds it too).
void require_gen(const char* failed, int line = __builtin_LINE());
