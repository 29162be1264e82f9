// The 512 x 512 torus the world-script masks share: cell packing, wrapped
// differences, the cyclic bounds rule, and the draws every random mask
// operation takes from the shared generator.
//
// A packed cell index is (z << 9) | x. Offsets between cells are reduced to
// -256..255 (the low 9 bits, sign-extended). A bounds rectangle is one cyclic
// span per axis; it may cross the map edge.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "misc/qy_random.h"

enum : int {
  MASK_SIDE = 512,
  MASK_CELLS = MASK_SIDE * MASK_SIDE,
  MASK_ROW_WORDS = MASK_SIDE / 32,
  MASK_WORDS = MASK_CELLS / 32,
  MASK_HALF_CELLS = MASK_CELLS / 2,
};

inline int pack_cell(int x, int z) { return ((z & 511) << 9) | (x & 511); }
inline int cell_x(int packed) { return packed & 511; }
inline int cell_z(int packed) { return (packed >> 9) & 511; }
// A coordinate difference reduced to -256..255.
inline int torus_delta(int d) { return int(uint32_t(d) << 23) >> 23; }
// Squared distance between two packed cells on the torus.
inline int torus_dist2(int a, int b) {
  int dx = torus_delta(cell_x(a) - cell_x(b)), dz = torus_delta(cell_z(a) - cell_z(b));
  return dx * dx + dz * dz;
}
// A float offset reduced into (-256, 256] through its fraction of the period.
float torus_reduce(float d);

// Columns (or rows) [start, start + len), taken modulo 512; start may exceed 511.
struct MaskSpan {
  int start, len;
};

// The smallest cyclic span holding every flagged position of the 512 flags
// (bit i of flags[i >> 5]): the complement of the longest unflagged run, the
// first met on a tie when walking up from the first unflagged position above
// the lowest flagged one. {0, 0} when none is flagged, {0, 512} when all are.
MaskSpan cyclic_extent(const uint32_t flags[MASK_ROW_WORDS]);
// The positions in both spans as at most two spans; the count is returned.
int intersect_spans(MaskSpan a, MaskSpan b, MaskSpan out[2]);
// A span as a 512-bit row mask.
void span_row_mask(MaskSpan s, uint32_t out[MASK_ROW_WORDS]);

// A 512-bit row moved s columns up (0 <= s < 512, cyclic): out cell x = src cell
// x - s. A funnel shift of word pairs, four words at a time where the source
// words do not wrap around the row's end, one at a time where they do.
inline void shift_row(const uint32_t* src, int s, uint32_t* out) {
  int q = s >> 5, t = s & 31;
  __m128i up = _mm_cvtsi32_si128(t), down = _mm_cvtsi32_si128(32 - t);  // a shift by 32 gives 0
  for (int i = 0; i < MASK_ROW_WORDS; i += 4) {
    int hi = (i - q) & 15, lo = (i - q - 1) & 15;
    if (hi <= 12 && lo <= 12) {
      __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + hi));
      __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + lo));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_sll_epi32(h, up), _mm_srl_epi32(l, down)));
      continue;
    }
    for (int k = i; k < i + 4; k++) {
      uint64_t pair = uint64_t(src[(k - q) & 15]) << 32 | src[(k - q - 1) & 15];
      out[k] = uint32_t(pair >> (32 - t));
    }
  }
}

// Debug switch: whole-mask shifts use AVX2 where the processor has it (the
// default); tests turn it off to run the SSE2 path too. Both give the same cells.
extern bool mask_use_avx2;

// One step of the shared generator; its low 32 bits.
inline uint32_t mask_draw() { return RndGen::next32(game_rnd_seed); }
// An index below n from one draw: (r * n) >> 32.
inline int draw_index(uint32_t r, int n) { return int((uint64_t(r) * uint32_t(n)) >> 32); }
inline int draw_index(int n) { return draw_index(mask_draw(), n); }

inline int popcount32(uint32_t v) {
  v = v - ((v >> 1) & 0x55555555u);
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  return int((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}
