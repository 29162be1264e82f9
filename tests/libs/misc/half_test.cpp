#include "misc/qy_half.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

TEST(FloatToHalf, KnownValues) {
  struct Case {
    float f;
    uint16_t bits;
  } cases[] = {
      {0.0f, 0x0000},
      {-0.0f, 0x8000},
      {1.0f, 0x3C00},
      {-2.0f, 0xC000},
      {0.5f, 0x3800},
      {65504.0f, 0x7BFF},
      {1.0f + 1.0f / 2048, 0x3C00},           // tie to the even neighbour below
      {1.0f + 3.0f / 2048, 0x3C02},           // tie to the even neighbour above
      {2047.5f, 0x6800},                      // odd 2047 ties up into the next exponent
      {std::ldexp(1.0f, -24), 0x0001},        // smallest subnormal
      {std::ldexp(1.0f, -25), 0x0000},        // tie to zero
      {std::ldexp(3.0f, -25), 0x0002},        // 1.5 units ties to 2
      {std::ldexp(1.0f, -14), 0x0400},        // smallest normal
      {std::ldexp(1023.5f, -24), 0x0400},     // largest subnormal rounds into the normals
      {65519.0f, 0x7BFF},                     // below the tie keeps the largest finite
      {65520.0f, 0x7BFF},                     // would round to infinity: saturated
      {-1.0e9f, 0xFBFF},
      {std::numeric_limits<float>::infinity(), 0x7BFF},
      {-std::numeric_limits<float>::infinity(), 0xFBFF},
  };
  for (const Case& c : cases) EXPECT_EQ(float_to_half(c.f), c.bits) << c.f;
  EXPECT_EQ(float_to_half(std::nanf("")) & 0x7E00, 0x7E00);
}

// Every float with 13 extra mantissa bits patterns across the half range agrees
// with the compiler's own conversion, which rounds to nearest even.
TEST(FloatToHalf, MatchesCompilerConversionInRange) {
  for (uint32_t u = 0; u < 0x477FF000; u += 0x1F3) {
    for (uint32_t sign : {0u, 0x80000000u}) {
      float f = std::bit_cast<float>(u | sign);
      uint16_t want = std::bit_cast<uint16_t>(static_cast<_Float16>(f));
      ASSERT_EQ(float_to_half(f), want) << std::hex << (u | sign);
    }
  }
}
