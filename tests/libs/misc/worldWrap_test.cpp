/*
 * Checks that positions wrap into 0 up to 512 and differences into -256 up to 256, in x and z
 * only, and that fluid units convert to heights.
 */
#include "misc/qy_worldWrap.h"

#include <gtest/gtest.h>

namespace {

TEST(WorldWrap, PositionTable) {
  // -8000 + 16 * 512 = 192.
  struct {
    float in, out;
  } cases[] = {{-1, 511}, {512, 0}, {0, 0}, {511.5f, 511.5f}, {1024.25f, 0.25f}, {-8000, 192}, {-512, 0}, {300, 300}};
  for (auto& c : cases) {
    __m128 p = wrap_world_pos(make_vec4(c.in, -7, c.in, 3));
    EXPECT_EQ(getx(p), c.out) << c.in;
    EXPECT_EQ(gety(p), -7.0f);
    EXPECT_EQ(getz(p), c.out) << c.in;
    EXPECT_EQ(getw(p), 3.0f);
  }
}

TEST(WorldWrap, DeltaTable) {
  struct {
    float in, out;
  } cases[] = {{300, -212}, {-256, 256}, {256, 256}, {-300, 212}, {0, 0}, {511, -1}, {-511, 1}, {1030, 6}, {255.5f, 255.5f}};
  for (auto& c : cases) {
    __m128 d = wrap_world_delta(make_vec4(c.in, 1000, -c.in, -5));
    EXPECT_EQ(getx(d), c.out) << c.in;
    EXPECT_EQ(gety(d), 1000.0f);
    // Both -256 and 256 give 256, so there z is not the negative of x.
    EXPECT_EQ(getz(d), c.in == -256 || c.in == 256 ? 256.0f : -c.out) << c.in;
    EXPECT_EQ(getw(d), -5.0f);
  }
}

TEST(WorldWrap, FluidUnits) {
  EXPECT_EQ(fluid_units_to_height(8192.0f), 1.0f);
  // 1/8192 is 2^-13, which a float holds exactly.
  EXPECT_EQ(std::bit_cast<uint32_t>(fluid_units_to_height(1.0f)), 0x39000000u);
}

}  // namespace
