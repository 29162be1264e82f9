/*
 * Checks the SSE colour conversions between HSV, LCH and RGB against hand-picked values and
 * against double-precision reference formulas. The references return plain Rgb values, which the
 * tests narrow to float and compare lane by lane through expect_lanes, with alpha as the fourth
 * lane. RGB to HSV has no reference of its own and is checked with known colours and a round trip.
 */
#include "colorConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "commonApi_fixture.h"

namespace {

struct Rgb {
  double r, g, b;
};

// Textbook conversions in double precision, written independently of the engine's.
Rgb hsv_reference(double h, double s, double v) {
  // The double fmod brings negative hues into range: -725 gives -5, then 355, and so about 5.92
  // sixths of the circle.
  double hh = std::fmod(std::fmod(h, 360.0) + 360.0, 360.0) / 60.0;
  // For hue 300, saturation 0.5 and value 0.8, c, x and m are all 0.4; row 5 then gives (0.8, 0.4,
  // 0.8).
  double c = v * s, x = c * (1 - std::fabs(std::fmod(hh, 2.0) - 1)), m = v - c;
  Rgb t[6] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
  // The min keeps the index inside the table should the division round up to 6.
  Rgb r = t[std::min(int(hh), 5)];
  return {r.r + m, r.g + m, r.b + m};
}

// The cubic and the straight part meet at t = 6/29, whose cube is 216/24389.
double lab_finv(double t) { return t * t * t > 216.0 / 24389.0 ? t * t * t : (t - 16.0 / 116.0) * 108.0 / 841.0; }
// Negative input takes the linear branch, where pow would give NaN.
double srgb(double c) { return c > 0.0031308 ? 1.055 * std::pow(c, 1 / 2.4) - 0.055 : 12.92 * c; }

Rgb lch_reference(double L, double C, double H) {
  double a = C * std::cos(H * M_PI / 180), b = C * std::sin(H * M_PI / 180);
  double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  double X = 0.95047 * lab_finv(fx), Y = lab_finv(fy), Z = 1.08883 * lab_finv(fz);
  // Nothing is clamped, so colours outside the RGB range are compared with their values below 0 or
  // above 1.
  return {srgb(3.2406 * X - 1.5372 * Y - 0.4986 * Z), srgb(-0.9689 * X + 1.8758 * Y + 0.0415 * Z),
          srgb(0.0557 * X - 0.2040 * Y + 1.0570 * Z)};
}

TEST(ColorConvert, HsvKeyCases) {
  struct Case {
    float h, s, v, a;
    float rgba[4];
  } cases[] = {
      {0, 1, 1, 1, {1, 0, 0, 1}},      {120, 1, 1, 0.5f, {0, 1, 0, 0.5f}}, {240, 1, 1, 1, {0, 0, 1, 1}},
      {360, 1, 1, 1, {1, 0, 0, 1}},    {-360, 1, 1, 1, {1, 0, 0, 1}},      {77, 0, 0.3f, 0.2f, {0.3f, 0.3f, 0.3f, 0.2f}},
      {300, 0.5f, 0.8f, 1, {0.8f, 0.4f, 0.8f, 1}},
  };
  for (const Case& c : cases)
    expect_lanes(hsv2rgba(c.h, c.s, c.v, c.a), c.rgba, 1e-6f, "hsv " + std::to_string(c.h));
}

TEST(ColorConvert, HsvMatchesDoublePrecision) {
  for (float h : {-725.0f, -30.0f, 15.0f, 59.9f, 60.0f, 90.0f, 179.0f, 200.0f, 300.0f, 359.9f, 720.5f})
    for (float s : {0.3f, 1.0f})
      for (float v : {0.2f, 0.9f}) {
        Rgb e = hsv_reference(h, s, v);
        float lanes[4] = {float(e.r), float(e.g), float(e.b), 0.25f};
        expect_lanes(hsv2rgba(h, s, v, 0.25f), lanes, 2e-5f, "hsv " + std::to_string(h));
      }
}

// The fourth lane of the result is 0 whatever the alpha was. For (1, 0, 0.5) the hue is 60 * (0 -
// 0.5) = -30, which wraps to 330.
TEST(ColorConvert, RgbToHsv) {
  struct Case {
    float rgb[4];
    float hsv[4];
  } cases[] = {
      {{1, 0, 0, 0.7f}, {0, 1, 1, 0}},      {{0, 0, 1, 1}, {240, 1, 1, 0}},        {{0, 1, 0, 1}, {120, 1, 1, 0}},
      {{0.5f, 0.5f, 0.5f, 1}, {0, 0, 0.5f, 0}}, {{0, 0, 0, 1}, {0, 0, 0, 0}},     {{1, 0, 0.5f, 1}, {330, 1, 1, 0}},
      {{0.2f, 0.4f, 0.4f, 1}, {180, 0.5f, 0.4f, 0}}, {{-1, -2, -3, 1}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    expect_lanes(rgb2hsv(_mm_loadu_ps(c.rgb)), c.hsv, 2e-5f, "rgb " + std::to_string(c.rgb[0]));
  for (float h = 0; h < 360; h += 37)
    for (float s : {0.25f, 1.0f}) {
      // Saturation and value stay well above 0 here, because a grey or black colour has no hue to
      // get back.
      __m128 back = rgb2hsv(hsv2rgba(h, s, 0.75f, 1));
      float e[4] = {h, s, 0.75f, 0};
      expect_lanes(back, e, 1e-3f, "round trip " + std::to_string(h));
    }
}

TEST(ColorConvert, LchMatchesDoublePrecision) {
  float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
  expect_lanes(lch2rgba(100, 0, 0, 1), white, 2e-3f, "white");
  // A tolerance of 0 demands exact black.
  expect_lanes(lch2rgba(0, 0, 0, 1), black, 0, "black");
  for (float L : {10.0f, 50.0f, 90.0f})
    for (float C : {0.0f, 30.0f, 80.0f})
      for (float H : {0.0f, 45.0f, 200.0f, 330.0f}) {
        Rgb e = lch_reference(L, C, H);
        float lanes[4] = {float(e.r), float(e.g), float(e.b), 0.5f};
        expect_lanes(lch2rgba(L, C, H, 0.5f), lanes, 1e-4f, "lch " + std::to_string(L) + " " + std::to_string(C));
      }
}

}  // namespace
