// Boxes on the 512-unit torus of the world's ground plane.
//
// A box is one __m128 (min x, min z, max x, max z). Its wrapped form has the min
// corner in [0, 512) on both axes; the max corner may pass 512 when the box
// crosses the seam, so a box needs no splitting and every test below handles the
// seam with one shifted comparison per axis. Widths are expected below 512.
//
// A box with a lane that is NaN or infinite (game logic and scripts can make
// one) wraps to the all-NaN box, which overlaps nothing and contains nothing:
// every comparison with NaN is false.
#pragma once

#include "misc/qy_vec4.h"

// wrap_box: b - 512 * k per axis, k = round-to-nearest(min / 512 - 0.49999991)
// (not idempotent within 1e-7 of the seam, so every test wraps its inputs).
// wrapped_boxes_overlap: where boxes touch the test is one-sided: b's min equal
// to a's max overlaps, a's min equal to b's max does not.
// wrapped_box_inside: true when a lies inside b.
namespace wrapped_box_detail {

inline __m128 seam() { return _mm_set1_ps(512.0f); }

// Lanes (min x, min z, min x, min z) and (max x, max z, max x, max z).
inline __m128 mins(__m128 b) { return shuf_xyxy(b); }
inline __m128 maxs(__m128 b) { return _mm_movehl_ps(b, b); }

// 512 in the lanes whose max passes the seam.
inline __m128 seam_shift(__m128 max) { return vand(vcmp_gt(max, seam()), seam()); }

inline bool both_axes(__m128 mask) { return (sign_mask(mask) & 3) == 3; }

inline __m128 finite_or_nan(__m128 box) {
  __m128 finite = vcmp_eq(box - box, vzero());
  if (sign_mask(finite) == 15) return box;
  return _mm_set1_ps(__builtin_nanf(""));
}

}  // namespace wrapped_box_detail

inline __m128 wrap_box(__m128 box) {
  using namespace wrapped_box_detail;
  __m128i k = _mm_cvtps_epi32(box / 512.0f - 0.49999991f);
  __m128 shift = int_lanes_to_float(k) * 512.0f;
  return finite_or_nan(box - shuf_xyxy(shift));
}

// The overlap test on boxes wrap_box has already wrapped.
inline bool overlap_of_wrapped(__m128 a, __m128 b) {
  using namespace wrapped_box_detail;
  __m128 a0 = mins(a), a1 = maxs(a), b0 = mins(b), b1 = maxs(b);
  __m128 sa = seam_shift(a1), sb = seam_shift(b1);
  __m128 direct = vand(vcmp_le(b0, a1), vcmp_lt(a0, b1));
  __m128 shifted = vand(vcmp_le(b0 + sa, a1 + sb), vcmp_lt(a0 + sb, b1 + sa));
  return both_axes(vor(direct, shifted));
}

inline bool wrapped_boxes_overlap(__m128 a, __m128 b) { return overlap_of_wrapped(wrap_box(a), wrap_box(b)); }

inline bool wrapped_box_inside(__m128 a, __m128 b) {
  using namespace wrapped_box_detail;
  a = wrap_box(a);
  b = wrap_box(b);
  __m128 a0 = mins(a), a1 = maxs(a), b0 = mins(b), b1 = maxs(b);
  __m128 sb = seam_shift(b1);
  __m128 direct = vand(vcmp_le(b0, a0), vcmp_lt(a1, b1));
  __m128 shifted = vand(vcmp_le(b0, a0 + sb), vcmp_lt(a1 + sb, b1));
  return both_axes(vor(direct, shifted));
}

// The start-up self-test of the two tests above: 1000 rounds of random boxes,
// 12 draws of game_rnd_seed each; a failure is a fatal assertion.
void check_wrapped_boxes();
