/*
 * Checks the four-float vector helpers: lane shuffles, arithmetic, comparison masks, lengths,
 * products, interpolation and storage types. Inputs are small numbers whose results can be worked
 * out by hand, and expect_vec4 compares the four lanes, exactly unless a tolerance is given. The
 * tests share no state.
 */
#include "misc/qy_vec4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// With the default eps of 0 a lane must be equal; callers pass a tolerance where the result is
// rounded or approximate.
void expect_vec4(__m128 v, float x, float y, float z, float w, float eps = 0.0f) {
  EXPECT_NEAR(getx(v), x, eps);
  EXPECT_NEAR(gety(v), y, eps);
  EXPECT_NEAR(getz(v), z, eps);
  EXPECT_NEAR(getw(v), w, eps);
}

TEST(Vec4, LanesAndPermutations) {
  __m128 v = make_vec4(1, 2, 3, 4);
  struct {
    __m128 got;
    float x, y, z, w;
  } cases[] = {
      {splat_x(v), 1, 1, 1, 1},   {splat_y(v), 2, 2, 2, 2},   {splat_z(v), 3, 3, 3, 3},
      {splat_w(v), 4, 4, 4, 4},   {shuf_yxwz(v), 2, 1, 4, 3}, {shuf_zwxy(v), 3, 4, 1, 2},
      {shuf_wzyx(v), 4, 3, 2, 1}, {shuf_xxzz(v), 1, 1, 3, 3}, {shuf_yyww(v), 2, 2, 4, 4},
      {shuf_xzxz(v), 1, 3, 1, 3}, {shuf_xyxy(v), 1, 2, 1, 2}, {swap_xy(v), 2, 1, 3, 4},
      {swap_yz(v), 1, 3, 2, 4},   {swap_xz(v), 3, 2, 1, 4},   {vzero(), 0, 0, 0, 0},
  };
  for (auto& c : cases) expect_vec4(c.got, c.x, c.y, c.z, c.w);
}

TEST(Vec4, ArithmeticAndMasks) {
  __m128 a = make_vec4(1, -2, 3, 8), b = make_vec4(2, 2, -1, 8);
  expect_vec4(a + b, 3, 0, 2, 16);
  expect_vec4(a - 1.0f, 0, -3, 2, 7);
  expect_vec4(a * b, 2, -4, -3, 64);
  expect_vec4(a / 2.0f, 0.5f, -1, 1.5f, 4);
  __m128 lt = vcmp_lt(a, b);
  // Bit 0 stands for x and bit 3 for w: 1 < 2 and -2 < 2 set the two low bits.
  EXPECT_EQ(sign_mask(lt), 0b0011);
  EXPECT_EQ(sign_mask(vcmp_le(a, b)), 0b1011);
  EXPECT_EQ(sign_mask(vcmp_gt(a, b)), 0b0100);
  EXPECT_EQ(sign_mask(vcmp_ge(a, b)), 0b1100);
  EXPECT_EQ(sign_mask(vcmp_eq(a, b)), 0b1000);
  // Lanes whose mask is set come from a, the others from b.
  expect_vec4(select_lanes(lt, a, b), 1, -2, -1, 8);
  // The sign bit survives the xor where the signs differ, here in y and z.
  EXPECT_EQ(sign_mask(vxor(a, b)), 0b0110);
  expect_vec4(vand(lt, a), 1, -2, 0, 0);
  expect_vec4(vmin(a, b), 1, -2, -1, 8);
  EXPECT_EQ(sign_mask(a), 0b0010);
  expect_vec4(int_lanes_to_float(_mm_setr_epi32(-3, 0, 7, 1 << 24)), -3, 0, 7, 16777216.0f);
}

TEST(Vec4, DotsLengthsAndNormalize) {
  __m128 a = make_vec4(1, 2, 2, 5), b = make_vec4(3, -1, 4, 2);
  // 3 - 2 + 8 = 9 without w; dot4 adds 5 * 2 to make 19.
  expect_vec4(dot3(a, b), 9, 9, 9, 9);
  expect_vec4(dot4(a, b), 19, 19, 19, 19);
  expect_vec4(length3(a), 3, 3, 3, 3);
  expect_vec4(length4(make_vec4(1, 1, 1, 1)), 2, 2, 2, 2);
  // Only x is looked at: 3 * 3 + 4 * 4, with the 100 in y left out.
  EXPECT_EQ(getx(length_xz_sq(make_vec4(3, 100, 4, 7))), 25.0f);
  expect_vec4(hsum(a), 10, 10, 10, 10);
  // w is divided too, so a w of 0 stays 0.
  expect_vec4(normalize3(a), 1.0f / 3, 2.0f / 3, 2.0f / 3, 5.0f / 3, 1e-7f);
  // A zero vector must come back as zero, where a plain division by its length would give NaN.
  expect_vec4(normalize3(vzero()), 0, 0, 0, 0);
  expect_vec4(normalize4(make_vec4(0, 0, 0, 0)), 0, 0, 0, 0);
  expect_vec4(normalize4(make_vec4(2, 0, 0, 0)), 1, 0, 0, 0);
  // 1.5 / 4096 is the relative error SSE allows its reciprocal square root estimate; it is scaled
  // by the largest expected lane, 0.8 here and 2 below.
  expect_vec4(fast_normalize3(make_vec4(0, 3, 4, 0)), 0, 0.6f, 0.8f, 0, 0.8f * 1.5f / 4096);
  __m128 r = rsqrt_approx(make_vec4(4, 16, 0.25f, 1));
  expect_vec4(r, 0.5f, 0.25f, 2, 1, 2 * 1.5f / 4096);
  expect_vec4(vsqrt(make_vec4(4, 9, 0, 1)), 2, 3, 0, 1);
}

TEST(Vec4, CrossProduct) {
  // The w inputs 5 and 7 must not reach the result, whose w is 0.
  expect_vec4(cross(make_vec4(1, 0, 0, 5), make_vec4(0, 1, 0, 7)), 0, 0, 1, 0);
  expect_vec4(cross(make_vec4(0, 1, 0, 0), make_vec4(1, 0, 0, 0)), 0, 0, -1, 0);
  expect_vec4(cross(make_vec4(1, 2, 3, 0), make_vec4(4, 5, 6, 0)), -3, 6, -3, 0);
}

TEST(Vec4, Lerps) {
  EXPECT_EQ(lerp(2.0f, 6.0f, 0.25f), 3.0f);
  expect_vec4(lerp(make_vec4(0, 0, 0, 0), make_vec4(4, 8, -4, 1), 0.5f), 2, 4, -2, 0.5f);
  EXPECT_EQ(smooth_lerp(0.0f, 1.0f, 0.5f), 0.5f);
  // The curve is t * t * (3 - 2t): 0.0625 * 2.5 = 0.15625.
  EXPECT_EQ(smooth_lerp(0.0f, 1.0f, 0.25f), 0.15625f);
  EXPECT_EQ(smooth_lerp(2.0f, 4.0f, 1.0f), 4.0f);
}

TEST(Vec4, StorageForms) {
  vec4float a = make_vec4(1, 2, 3, 4);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&a) % 16, 0u);
  expect_vec4(a, 1, 2, 3, 4);
  struct {
    // The char puts v at offset 4, so storing and loading it must work without 16-byte alignment.
    char pad;
    vec4f32 v;
  } rec;
  rec.v = make_vec4(5, 6, 7, 8);
  expect_vec4(rec.v, 5, 6, 7, 8);
  static_assert(sizeof(vec4f32) == 16 && alignof(vec4f32) == 4);
}

}  // namespace
