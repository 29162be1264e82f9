// Evaluation of a curve. The knot search is linear: curves hold a handful of
// knots, and a linear walk over 24-byte records beats a binary search there.
#include "animCurves/scalarCurve.h"

#include <cmath>

namespace {

using Segment = ScalarCurve::Segment;

float cubic(const Segment& s, float t) { return ((s.a * t + s.b) * t + s.c) * t + s.d; }

}  // namespace

float ScalarCurve::eval(float x, int mode) const {
  if (mode == OOB_DEFAULT) mode = oob;
  int n = segments.num;
  if (n < 2) return 0.0f;
  const Segment* s = segments.data;
  bool repeat = mode == OOB_REPEAT;
  if (x < s[0].x0) {
    if (!repeat) return s[0].d;
  } else {
    for (int i = 0; i < n - 1; i++) {
      if (x > s[i + 1].x0) continue;
      float span = s[i + 1].x0 - s[i].x0;
      if (span == 0.0f) return s[i].d;  // coincident knots: the start value, not 0/0
      return cubic(s[i], (x - s[i].x0) / span);
    }
    if (!repeat) return s[n - 1].d;
  }
  float range = s[n - 1].x0 - s[0].x0;
  if (range == 0.0f) return s[0].d;
  float u = (x - s[0].x0) / range;
  return eval(s[0].x0 + range * (u - floorf(u)), OOB_CONST);
}

float ScalarCurve::start() const { return segments.num ? segments[0].x0 : 0.0f; }
float ScalarCurve::end() const { return segments.num ? segments.back().x0 : 0.0f; }
float ScalarCurve::length() const { return end() - start(); }

const char* ScalarCurve::getName() const { return name.ptr(); }
const char* ScalarCurve::getFileName() const { return file ? file->fileName.ptr() : ""; }
