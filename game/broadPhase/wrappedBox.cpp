/*
 * Checks the two wrapped box tests on random boxes whose relations follow from how they are drawn.
 * Each round draws one set, then compares its boxes, shifted by whole multiples of 512, with each
 * other and with the unshifted ones; such a shift must not change an answer. The draws use the
 * shared game_rnd_seed, so adding or dropping one changes what later users of the seed get.
 */
#include "wrappedBox.h"

#include "misc/qy_fatal.h"
#include "misc/qy_random.h"

namespace {

float unit() { return RndGen::frand(game_rnd_seed); }

struct SelfTestBoxes {
  __m128 boxA, boxB, boxC, boxD;
};

// The draws in their fixed order: A, then B outside A around the torus, then C
// from inside A to B's min corner and D inside A.
SelfTestBoxes draw_self_test_boxes() {
  float x0 = 512.0f * unit();
  float z0 = 512.0f * unit();
  float w = 355.4f * unit() + 3.0f;
  float h = 355.4f * unit() + 3.0f;
  // With draws from 0 to 1, B starts at least 1 past A's far edge and ends at least 0.5 short of
  // A's next image: for w = 3, its min x lies from x0 + 4 to x0 + 511 and its max x is at most x0
  // + 511.5.
  float bx = (w + 1.0f) + (511.0f - (w + 1.0f)) * unit() + x0;
  float bz = (h + 1.0f) + (511.0f - (h + 1.0f)) * unit() + z0;
  float bMaxZ = bz + 0.5f * unit();
  float bMaxX = bx + 0.5f * unit();
  // From 1 to w - 1 past A's near edge, so D, at most 0.5 wide, stays inside A.
  float cx = (w - 2.0f) * unit() + 1.0f + x0;
  float cz = (h - 2.0f) * unit() + 1.0f + z0;
  float dMaxZ = cz + 0.5f * unit();
  float dMaxX = cx + 0.5f * unit();
  return {make_vec4(x0, z0, x0 + w, z0 + h), make_vec4(bx, bz, bMaxX, bMaxZ), make_vec4(cx, cz, bx, bz),
          make_vec4(cx, cz, dMaxX, dMaxZ)};
}

void check_moved_boxes(const SelfTestBoxes& s, __m128 offset) {
  const __m128 boxA = s.boxA, boxB = s.boxB, boxC = s.boxC, boxD = s.boxD;
  __m128 a = boxA + offset, b = boxB + offset, c = boxC + offset, d = boxD + offset;
  ASSERT(wrapped_boxes_overlap(a, a));
  ASSERT(wrapped_boxes_overlap(boxA, a));
  ASSERT(wrapped_boxes_overlap(a, boxA));
  ASSERT(!wrapped_boxes_overlap(a, b));
  ASSERT(!wrapped_boxes_overlap(boxA, b));
  ASSERT(!wrapped_boxes_overlap(a, boxB));
  ASSERT(!wrapped_boxes_overlap(b, a));
  ASSERT(!wrapped_boxes_overlap(b, boxA));
  ASSERT(!wrapped_boxes_overlap(boxB, a));
  ASSERT(wrapped_boxes_overlap(a, c));
  ASSERT(wrapped_boxes_overlap(boxA, c));
  ASSERT(wrapped_boxes_overlap(a, boxC));
  ASSERT(wrapped_boxes_overlap(c, a));
  ASSERT(wrapped_boxes_overlap(boxC, a));
  ASSERT(wrapped_boxes_overlap(c, boxA));
  ASSERT(!wrapped_box_inside(a, b));
  ASSERT(!wrapped_box_inside(boxA, b));
  ASSERT(!wrapped_box_inside(a, boxB));
  ASSERT(!wrapped_box_inside(b, a));
  ASSERT(!wrapped_box_inside(b, boxA));
  ASSERT(!wrapped_box_inside(boxB, a));
  // C starts inside A but ends at B's min corner, so neither contains the other.
  ASSERT(!wrapped_box_inside(a, c));
  ASSERT(!wrapped_box_inside(boxA, c));
  ASSERT(!wrapped_box_inside(a, boxC));
  ASSERT(!wrapped_box_inside(c, a));
  ASSERT(!wrapped_box_inside(boxC, a));
  ASSERT(!wrapped_box_inside(c, boxA));
  ASSERT(wrapped_box_inside(d, a));
  ASSERT(wrapped_box_inside(boxD, a));
  ASSERT(wrapped_box_inside(d, boxA));
}

}  // namespace

void check_wrapped_boxes() {
  for (int iter = 0; iter < 1000; iter++) {
    // Drawn once for all 121 offsets.
    SelfTestBoxes s = draw_self_test_boxes();
    for (int i = -5; i <= 5; i++)
      for (int j = -5; j <= 5; j++) {
        float ox = 512.0f * float(i), oz = 512.0f * float(j);
        check_moved_boxes(s, make_vec4(ox, oz, ox, oz));
      }
  }
}
