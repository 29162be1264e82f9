#include "animCurves/scalarCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Segment = ScalarCurve::Segment;

// (0, 0)-(1, 1) with slopes 1: the straight line, as Hermite coefficients.
ScalarCurve* unit_line() {
  auto* c = new ScalarCurve("line", nullptr);
  c->segments.push({0, 0, 0, 1, 0, 0x101});
  c->segments.push({1, 0, 0, 0, 1, 0});
  return c;
}

// Constant 1 on [0, 1], then rising linearly to 3 at 2: distinct values everywhere.
ScalarCurve* two_spans() {
  auto* c = new ScalarCurve("two", nullptr);
  c->segments.push({0, 0, 0, 0, 1, 0});
  c->segments.push({1, 0, 0, 2, 1, 0});
  c->segments.push({2, 0, 0, 0, 3, 0});
  return c;
}

TEST(ScalarCurve, EvalInEachMode) {
  std::unique_ptr<ScalarCurve> line(unit_line()), two(two_spans());
  struct Case {
    const ScalarCurve* curve;
    float x;
    int mode;
    float expected;
  } cases[] = {
      {line.get(), 0.5f, OOB_CONST, 0.5f},   {line.get(), 1.25f, OOB_CONST, 1.0f},
      {line.get(), 1.25f, OOB_REPEAT, 0.25f}, {line.get(), -3.0f, OOB_CONST, 0.0f},
      {line.get(), 1.25f, 7, 1.0f},           // unknown modes hold the ends
      {line.get(), 1.25f, OOB_DEFAULT, 1.0f},  // the curve's own mode, 1
      {two.get(), 5.0f, OOB_REPEAT, 1.0f},    {two.get(), -0.5f, OOB_REPEAT, 2.0f},  // like 1 and 1.5
      {two.get(), 2.0f, OOB_REPEAT, 3.0f},    {two.get(), 1.0f, OOB_CONST, 1.0f},    // inner knot: t = 1 of the first
      {two.get(), 1.5f, OOB_CONST, 2.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.curve->eval(c.x, c.mode), c.expected) << c.x << " mode " << c.mode;
}

TEST(ScalarCurve, OwnModeAndTooFewKnots) {
  std::unique_ptr<ScalarCurve> line(unit_line());
  line->oob = OOB_REPEAT;
  EXPECT_FLOAT_EQ(line->eval(1.25f, OOB_DEFAULT), 0.25f);
  ScalarCurve empty("e", nullptr);
  EXPECT_EQ(empty.eval(0.5f, 1), 0.0f);
  EXPECT_EQ(empty.start(), 0.0f);
  EXPECT_EQ(empty.length(), 0.0f);
  empty.segments.push({3, 0, 0, 0, 7, 0});
  EXPECT_EQ(empty.eval(3.0f, 1), 0.0f);  // one knot is no curve
  EXPECT_STREQ(empty.getFileName(), "");
}

// Zero spans give the start value of the segment instead of 0/0.
TEST(ScalarCurve, ZeroLengthSpansAreFinite) {
  ScalarCurve c("z", nullptr);
  c.segments.push({1, 1, 1, 1, 4, 0});
  c.segments.push({1, 0, 0, 0, 9, 0});
  for (int mode : {OOB_CONST, OOB_REPEAT}) {
    for (float x : {0.0f, 1.0f, 2.0f}) {
      float v = c.eval(x, mode);
      EXPECT_TRUE(std::isfinite(v)) << x << " " << mode;
    }
  }
  EXPECT_EQ(c.eval(1.0f, OOB_CONST), 4.0f);
  EXPECT_EQ(c.eval(5.0f, OOB_REPEAT), 4.0f);
  EXPECT_EQ(c.eval(NAN, OOB_REPEAT), 4.0f);
}

TEST(ScalarCurve, StartEndLength) {
  std::unique_ptr<ScalarCurve> two(two_spans());
  EXPECT_EQ(two->start(), 0.0f);
  EXPECT_EQ(two->end(), 2.0f);
  EXPECT_EQ(two->length(), 2.0f);
}

}  // namespace
