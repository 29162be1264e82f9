/*
 * Checks overlap and containment of boxes in a world that repeats every 512 units, then the
 * wrapping itself and the built-in self-test. A box is min x, min z, max x, max z. The case table
 * sends each pair through both predicates in the same argument order, and some pairs appear again
 * swapped because the order matters.
 */
#include "wrappedBox.h"

#include <gtest/gtest.h>

#include <cmath>

#include "misc/qy_random.h"

namespace {

struct BoxCase {
  const char* what;
  __m128 a, b;
  bool overlap;  // wrapped_boxes_overlap(a, b)
  bool inside;   // wrapped_box_inside(a, b)
};

TEST(WrappedBoxes, Cases) {
  const float nan = std::nanf(""), inf = INFINITY;
  // For the boxes whole worlds apart, a moves by -1024 and +512 to 3..4 on both axes and so meets
  // 3.5..5. The inner box given as -1..1 becomes 511..513, inside 510..514.
  const BoxCase cases[] = {
      {"widened box at -0.05 against [0, 1]", make_vec4(-0.15f, 0, 0.6f, 1), make_vec4(0, 0, 1, 1), true, false},
      {"b's min on a's max", make_vec4(0, 0, 1, 1), make_vec4(1, 0.5f, 2, 1.5f), true, false},
      {"a's min on b's max", make_vec4(1, 0.5f, 2, 1.5f), make_vec4(0, 0, 1, 1), false, false},
      {"b's min on a's max across the seam", make_vec4(511, 0, 512.5f, 1), make_vec4(0.5f, 0, 1, 1), true, false},
      {"a's min on b's max across the seam", make_vec4(0.5f, 0, 1, 1), make_vec4(511, 0, 512.5f, 1), false, false},
      {"seam-crossing boxes nest", make_vec4(511, 5, 513, 6), make_vec4(510, 4, 514, 7), true, true},
      {"nesting, inner one given unwrapped", make_vec4(-1, 5, 1, 6), make_vec4(510, 4, 514, 7), true, true},
      {"outer inside inner", make_vec4(510, 4, 514, 7), make_vec4(511, 5, 513, 6), true, false},
      {"whole worlds apart", make_vec4(1024 + 3, -512 + 3, 1024 + 4, -512 + 4), make_vec4(3.5f, 3.5f, 5, 5), true,
       false},
      {"apart in z only", make_vec4(10, 10, 20, 20), make_vec4(12, 30, 14, 40), false, false},
      {"NaN box", make_vec4(nan, 0, nan, 1), make_vec4(-10, -10, 600, 600), false, false},
      {"infinite box", make_vec4(-inf, -inf, inf, inf), make_vec4(0, 0, 1, 1), false, false},
      {"inside an infinite box", make_vec4(0, 0, 1, 1), make_vec4(-inf, -inf, inf, inf), false, false},
  };
  for (const BoxCase& c : cases) {
    EXPECT_EQ(wrapped_boxes_overlap(c.a, c.b), c.overlap) << c.what;
    EXPECT_EQ(wrapped_box_inside(c.a, c.b), c.inside) << c.what;
  }
}

TEST(WrappedBoxes, WrapMovesBothCornersByWholeWorlds) {
  // The minimum picks the shift and the maximum follows it: 0.6 becomes 512.6 and is not wrapped
  // back. In z, 1030 and 1031 drop by two worlds to 6 and 7.
  __m128 w = wrap_box(make_vec4(-0.15f, 1030, 0.6f, 1031));
  EXPECT_NEAR(w[0], 511.85f, 1e-4f);
  EXPECT_NEAR(w[2], 512.6f, 1e-4f);
  EXPECT_EQ(w[1], 6.0f);
  EXPECT_EQ(w[3], 7.0f);
}

TEST(WrappedBoxes, SelfTestPassesAndDrawsTwelveTimesPerRound) {
  uint64_t expected = 0x9E3779B97F4A7C15ull;
  game_rnd_seed = expected;
  // A copy of the seed is advanced 12000 times, 12 draws for each of 1000 rounds; equal seeds at
  // the end prove the self-test drew exactly that often.
  for (int i = 0; i < 12000; i++) RndGen::next64(expected);
  check_wrapped_boxes();
  EXPECT_EQ(game_rnd_seed.load(), expected);
}

}  // namespace
