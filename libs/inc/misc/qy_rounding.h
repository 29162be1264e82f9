// Float-to-integer conversions of the grid, terrain and noise code.
//
// They are not the library floor and ceiling: `int_floor` rounds x - 0.49999988 to
// the nearest integer (ties to even), so for an odd integer x with |x| >= 3 it gives
// x - 1 (the subtraction lands exactly on the half-way value and the tie goes to the
// even neighbour). Generated worlds depend on these results bit for bit, so the
// conversions are the processor's own (MXCSR round-to-nearest-even, or truncation).
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>

// 0x3EFFFFFC; the 4-lane floor uses the next float up, 0x3EFFFFFD.
constexpr float INT_FLOOR_BIAS = std::bit_cast<float>(uint32_t(0x3EFFFFFC));
constexpr float INT_FLOOR4_BIAS = std::bit_cast<float>(uint32_t(0x3EFFFFFD));

inline int int_round(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }
inline int int_floor(float x) { return int_round(x - INT_FLOOR_BIAS); }
inline int int_ceil(float x) { return int_round(x + INT_FLOOR_BIAS); }

inline __m128i int_round4(__m128 v) { return _mm_cvtps_epi32(v); }
inline __m128i int_floor4(__m128 v) { return int_round4(v - INT_FLOOR4_BIAS); }
inline __m128i int_trunc4(__m128 v) { return _mm_cvttps_epi32(v); }
