/*
 * Holds the scalar and four-lane float-to-int conversions to tables of expected results. The
 * tables record what the biased rounding gives, which is not always the mathematical floor:
 * 1.99999988 floors to 2, because taking off 0.49999988 leaves 1.5 and that tie goes to 2. The
 * tests share no state, and lane() picks single integers out of the vector results.
 */
#include "misc/qy_rounding.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct RoundCase {
  float x;
  int floor, ceil, round;
};

// Odd integers with |x| >= 3 go one step outward: x - 0.49999988 is exactly the
// half-way value in single precision and the tie goes to the even neighbour.
const RoundCase round_cases[] = {
    {2.0f, 2, 2, 2},        {-0.5f, -1, 0, 0},      {1.99999988f, 2, 2, 2},   {2.1f, 2, 3, 2},
    {3.0f, 2, 4, 3},        {511.0f, 510, 512, 511}, {-3.0f, -4, -2, -3},     {5.0f, 4, 6, 5},
    {1.0f, 1, 1, 1},        {-1.0f, -1, -1, -1},    {0.0f, 0, 0, 0},          {-2.0f, -2, -2, -2},
    {2.5f, 2, 3, 2},        {3.5f, 3, 4, 4},        {-2.75f, -3, -2, -3},     {0.5f, 0, 1, 0},
    {-1.5f, -2, -1, -2},    {7.25f, 7, 8, 7},       {1000001.0f, 1000000, 1000002, 1000001},
};

TEST(Rounding, ScalarTable) {
  for (const RoundCase& c : round_cases) {
    EXPECT_EQ(int_floor(c.x), c.floor) << c.x;
    EXPECT_EQ(int_ceil(c.x), c.ceil) << c.x;
    EXPECT_EQ(int_round(c.x), c.round) << c.x;
  }
}

// Compared bit for bit, since one unit in the last place changes which inputs land on a tie. The
// four-lane bias is one such unit above the scalar one.
TEST(Rounding, BiasConstants) {
  EXPECT_EQ(std::bit_cast<uint32_t>(INT_FLOOR_BIAS), 0x3EFFFFFCu);
  EXPECT_EQ(std::bit_cast<uint32_t>(INT_FLOOR4_BIAS), 0x3EFFFFFDu);
}

// Away from odd integers and exact half-way points the conversions agree with the
// library floor and ceiling.
TEST(Rounding, AgreesWithLibraryOffOddIntegers) {
  for (int i = -4000; i <= 4000; i++) {
    // No x here comes nearer to an integer than about 0.003, far more than the bias falls short of
    // one half.
    float x = float(i) * 0.37f + 0.013f;
    EXPECT_EQ(int_floor(x), int(std::floor(x))) << x;
    EXPECT_EQ(int_ceil(x), int(std::ceil(x))) << x;
  }
  // Starts even and steps by 2, because an odd integer such as 3 floors to 2.
  for (int i = -1000; i <= 1000; i += 2) {
    EXPECT_EQ(int_floor(float(i)), i) << i;
    EXPECT_EQ(int_ceil(float(i)), i) << i;
  }
}

int lane(__m128i v, int i) {
  // _mm_store_si128 needs a 16-byte aligned target; i must be 0 to 3.
  alignas(16) int a[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(a), v);
  return a[i];
}

struct Round4Case {
  float in[4];
  int floor[4], round[4], trunc[4];
};

const Round4Case round4_cases[] = {
    {{0.5f, -0.5f, 2.0f, -2.75f}, {0, -1, 2, -3}, {0, 0, 2, -3}, {0, 0, 2, -2}},
    {{3.0f, -3.0f, 511.0f, 1.0f}, {2, -4, 510, 1}, {3, -3, 511, 1}, {3, -3, 511, 1}},
    {{2.5f, 1.5f, -1.5f, 1.99999988f}, {2, 1, -2, 2}, {2, 2, -2, 2}, {2, 1, -1, 1}},
};

TEST(Rounding, FourLaneTable) {
  for (const Round4Case& c : round4_cases) {
    __m128 v = _mm_loadu_ps(c.in);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(lane(int_floor4(v), i), c.floor[i]) << c.in[i];
      EXPECT_EQ(lane(int_round4(v), i), c.round[i]) << c.in[i];
      EXPECT_EQ(lane(int_trunc4(v), i), c.trunc[i]) << c.in[i];
    }
  }
}

}  // namespace
