/*
 * Checks packed colors against float vectors, the orientation flags of a rectangle's float box,
 * and color and float ramps. Expected values are worked out by hand and go through one helper
 * whose tolerance defaults to zero, so a check is exact unless it passes an eps. The ramp tests
 * build a table first, then read its entries directly or through sample_ramp.
 */
#include "misc/qy_color.h"
#include "misc/qy_ramp.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

void expect_vec(__m128 v, float x, float y, float z, float w, float eps = 0.0f) {
  EXPECT_NEAR(getx(v), x, eps);
  EXPECT_NEAR(gety(v), y, eps);
  EXPECT_NEAR(getz(v), z, eps);
  EXPECT_NEAR(getw(v), w, eps);
}

TEST(D3dColor, ToVectorAndBack) {
  EXPECT_EQ(D3dColor().u, 0u);
  expect_vec(color_to_vec4(0x80FF0000), 1, 0, 0, 128.0f / 255.0f);
  EXPECT_NEAR(getw(color_to_vec4(0x80FF0000)), 0.50196f, 1e-5f);
  expect_vec(color_to_vec4(0x01020304), 2.0f / 255, 3.0f / 255, 4.0f / 255, 1.0f / 255);
  EXPECT_EQ(vec4_to_color(make_vec4(1, 0, 0, 0.50196f)).u, 0x80FF0000u);
  EXPECT_EQ(vec4_to_color(make_vec4(2, -1, 0.5f, 1)).u, 0xFFFF0080u);  // clamped; 127.5 ties to even 128
  for (uint32_t c : {0u, 0xFFFFFFFFu, 0x12345678u, 0x80FF7F01u}) EXPECT_EQ(vec4_to_color(color_to_vec4(c)).u, c);
}

TEST(IntRect, FloatBoxFlags) {
  IntRect r{1, 2, 10, 20};
  // Bit 1 swaps x and y, bit 2 negates the source y and bit 4 the source x, before the swap: flags
  // 5 turns (1, 2) into (2, -1).
  struct {
    int flags;
    float x0, y0, x1, y1;
  } cases[] = {
      {0, 1, 2, 11, 22},   {4, -1, 2, -11, 22},  {2, 1, -2, 11, -22},  {6, -1, -2, -11, -22},
      {1, 2, 1, 22, 11},   {5, 2, -1, 22, -11},  {3, -2, 1, -22, 11},  {7, -2, -1, -22, -11},
  };
  for (auto& c : cases) expect_vec(r.getFloatBox(c.flags), c.x0, c.y0, c.x1, c.y1);
}

TEST(Ramp, FadeColorRamp) {
  ColorRamp ramp = make_fade_color_ramp(0.25f, 0.5f, 0xFF000000, 0xFFFFFFFF, 0x00FF0000);
  expect_vec(ramp.c[0], 0, 0, 0, 1);
  expect_vec(ramp.c[32], 0.5f, 0.5f, 0.5f, 1);  // s = 0.5: smooth factor 0.5
  // Entry 16 is t = 0.0625, so s = 0.25 and 3s^2 - 2s^3 = 0.1875 - 0.03125 = 0.15625.
  expect_vec(ramp.c[16], 0.15625f, 0.15625f, 0.15625f, 1);
  expect_vec(ramp.c[64], 1, 1, 1, 1);
  expect_vec(ramp.c[128], 1, 1, 1, 1);  // t exactly 1 - fadeOut stays mid
  expect_vec(ramp.c[192], 1, 0.5f, 0.5f, 0.5f);
  expect_vec(ramp.c[256], 1, 0, 0, 0);
  // With both fades zero, even the first and last entries must hold the middle color.
  ColorRamp no_fade_in = make_fade_color_ramp(make_vec4(9, 9, 9, 9), make_vec4(1, 2, 3, 4), make_vec4(5, 5, 5, 5), 0, 0);
  for (int i = 0; i < RAMP_ENTRIES; i++) expect_vec(no_fade_in.c[i], 1, 2, 3, 4);
}

TEST(Ramp, LinearFloatRampAndSampling) {
  std::unique_ptr<FloatRamp> ramp(new FloatRamp(make_linear_float_ramp(2.0f, 6.0f)));
  EXPECT_EQ(ramp->v[0], 2.0f);
  EXPECT_EQ(ramp->v[64], 3.0f);
  EXPECT_EQ(ramp->v[256], 6.0f);
  // Positions outside 0..1 clamp. The last case falls at 64.5, halfway between 3 and 3.015625.
  struct {
    float t, expect;
  } cases[] = {{-1, 2}, {0, 2}, {1.5f, 6}, {1, 6}, {0.5f, 4}, {0.25f + 0.5f / 256, 3.0078125f}};
  for (auto& c : cases) EXPECT_EQ(sample_ramp(*ramp, c.t), c.expect) << c.t;
  ColorRamp colors = make_fade_color_ramp(0, 1, 0xFF000000, 0xFF000000, 0xFFFFFFFF);
  expect_vec(sample_ramp(colors, 1.5f), 1, 1, 1, 1);
  expect_vec(sample_ramp(colors, -1), 0, 0, 0, 1);
  __m128 mid = sample_ramp(colors, 0.5f + 0.5f / 256);
  expect_vec(mid, 0.5f * (getx(colors.c[128]) + getx(colors.c[129])), getx(mid), getx(mid), 1, 1e-7f);
}

}  // namespace
