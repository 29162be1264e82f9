// The curve editor's editable points of one curve. The curve's cubic segments
// are the authority: points are rebuilt from them after every change, edited,
// then written back, each segment as a Bezier in y with its control points at
// 1/3 and 2/3 of the segment in x.
#pragma once

#include <cstdint>

#include "animCurves/scalarCurve.h"
#include "cont/qy_dynArray.h"

// Handle types, kept in the two low bytes of a segment's flag word.
enum : uint8_t { HANDLE_FREE = 0, HANDLE_LINKED = 1, HANDLE_SMOOTH = 2, HANDLE_LINEAR = 3 };

struct AnimEditorPoint {
  float x, y;      // time and value
  float h1x, h1y;  // the right handle: the first control point of the segment from here
  float h2x, h2y;  // the second control point of that segment: the next point's left handle
  uint8_t t0;      // type of the right handle
  uint8_t t1;      // type of the next point's left handle
};

// Element numbers address the current curve's parts: 3i point i, 3i + 1 its
// right handle, 3i + 2 the left handle of point i + 1.
struct AnimEditorCurve {
  ScalarCurve* curve;
  DynArray<AnimEditorPoint> points;  // one per segment; the last has no handles of its own

  void rebuildPoints();
  // Handle heights that follow from their types first, then the segments;
  // sets the curve's changed flag.
  void updateCurve();
  void updateRightHandle(int i);
  void updateLeftHandle(int i);
  // After point i moved; s0 is its right handle's slope before the move.
  void pointMoved(int i, float s0);
};

// The slope at point i: one-sided at the ends, the central difference between.
float calc_curve_point_slope(const AnimEditorCurve& c, int i);
