// Edits the curve editor's mouse and point editor make to an open curve's
// points. They change the points only: the caller commits them to the curve
// as an undo record.
#pragma once

#include "animEditor.h"

// Points never come closer than this in time: a shorter segment's slopes
// divide by (almost) zero.
constexpr float CURVE_POINT_GAP = 0.000001f;

bool valid_curve_element(const AnimEditorCurve& e, int element);
// The nearest point or handle within `pixels` of (px, py) in element order; a
// later element wins only when strictly nearer. -1 when none.
int hit_curve_element(const AnimEditorCurve& e, const AnimEditorMapping& m, float px, float py, float pixels);
// A point at (x, y), with handles joining it to its neighbours. Returns its
// index, or -1 (nothing changed) when x is within CURVE_POINT_GAP of a point.
int insert_curve_point(AnimEditorCurve& e, float x, float y);
// Joins the neighbours of point i with its outgoing handle; a curve keeps at
// least two points (false, nothing changed).
bool remove_curve_point(AnimEditorCurve& e, int i);
// Free, Linked, Smooth, Linear, Free, ... of a handle element.
void cycle_handle_type(AnimEditorCurve& e, int element);
// The element moved by (dx, dy) curve units with its handle rules; a point
// stays CURVE_POINT_GAP inside its neighbours.
void move_curve_element(AnimEditorCurve& e, int element, float dx, float dy);
// The slope of point i's right handle; 0 for the last point, which has none.
float right_handle_slope(const AnimEditorCurve& e, int i);
