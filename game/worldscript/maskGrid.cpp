/*
 * Wrapped arithmetic behind the masks' bounds and overlap tests. Occupancy flags are reduced to
 * one cyclic span per axis, and such spans are then intersected or expanded into row bits.
 */
#include "maskGrid.h"

#include <cmath>

float torus_reduce(float d) {
  float f = d / 512.0f;
  float r = (f - std::trunc(f)) * 512.0f;
  // An offset of 300 becomes -212; -256 becomes 256, so the half-way offset has a single form.
  if (r > 256.0f) return r - 512.0f;
  if (r <= -256.0f) return r + 512.0f;
  return r;
}

namespace {

bool flagged(const uint32_t* flags, int i) { return (flags[i >> 5] >> (i & 31)) & 1; }

}  // namespace

MaskSpan cyclic_extent(const uint32_t flags[MASK_ROW_WORDS]) {
  int count = 0;
  for (int i = 0; i < MASK_ROW_WORDS; i++) count += popcount32(flags[i]);
  if (count == 0) return {0, 0};
  if (count == MASK_SIDE) return {0, MASK_SIDE};
  int u = 0;
  while (!flagged(flags, u)) u++;
  int b0 = u;
  while (b0 < MASK_SIDE && flagged(flags, b0)) b0++;
  if (b0 == MASK_SIDE) b0 = 0;
  // b0 begins an unflagged run, so walking 512 positions from it meets whole runs.
  int bestStart = 0, bestLen = -1, pos = b0, walked = 0;
  while (walked < MASK_SIDE) {
    int start = pos, len = 0;
    for (; walked < MASK_SIDE && !flagged(flags, pos); walked++, len++) pos = (pos + 1) & 511;
    if (len > bestLen) bestStart = start, bestLen = len;
    for (; walked < MASK_SIDE && flagged(flags, pos); walked++) pos = (pos + 1) & 511;
  }
  // The span starts where the longest gap ends. With 510, 511, 0, 1 and 2 flagged, the gap starts
  // at 3 and is 507 long, giving {510, 5}.
  return {(bestStart + bestLen) & 511, MASK_SIDE - bestLen};
}

int intersect_spans(MaskSpan a, MaskSpan b, MaskSpan out[2]) {
  if (a.len <= 0 || b.len <= 0) return 0;
  int d = (b.start - a.start) & 511;  // b's start seen from a's
  int n = 0;
  if (d < a.len) out[n++] = {a.start + d, (a.len < d + b.len ? a.len : d + b.len) - d};
  // Two long spans can meet at both ends: {0, 100} and {90, 500} give {90, 10} and, with wrapped =
  // 78, {0, 78}.
  int wrapped = d + b.len - MASK_SIDE;  // the part of b past a's start, across the wrap
  if (wrapped > 0) out[n++] = {a.start, a.len < wrapped ? a.len : wrapped};
  return n;
}

void span_row_mask(MaskSpan s, uint32_t out[MASK_ROW_WORDS]) {
  for (int i = 0; i < MASK_ROW_WORDS; i++) out[i] = 0;
  for (int i = 0; i < s.len; i++) {
    int x = (s.start + i) & 511;
    out[x >> 5] |= 1u << (x & 31);
  }
}
