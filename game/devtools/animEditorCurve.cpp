/*
 * Converts a curve's cubic segments to editable Bezier points and back, and keeps handle heights
 * in line with the handle types. rebuildPoints and updateCurve are the two directions; between
 * them, pointMoved and the two handle updates adjust the heights around an edited point. A
 * handle's horizontal place is not stored in a segment, only its height, so writing back assumes
 * the thirds. The slope calculations need neighbouring points with different times.
 */
#include "animEditorCurve.h"

namespace {

using Segment = ScalarCurve::Segment;

float slope_between(const AnimEditorPoint& a, const AnimEditorPoint& b) { return (b.y - a.y) / (b.x - a.x); }

// The handle heights a segment's types impose.
void apply_handle_types(DynArray<AnimEditorPoint>& pts, int i) {
  AnimEditorPoint& p = pts[i];
  const AnimEditorPoint& q = pts[i + 1];
  if (p.t0 == HANDLE_LINEAR) p.h1y = p.y + (q.y - p.y) / 3;
  if (p.t1 == HANDLE_LINEAR) p.h2y = p.y + 2 * (q.y - p.y) / 3;
  if (p.t0 == HANDLE_SMOOTH) {
    // A Smooth handle takes the slope between the points on either side, or that of its own
    // segment at the curve's ends. For (0,0), (1,1), (2,4) the middle slope is 2, so its handles
    // are at heights 1/3 and 5/3.
    float s = i == 0 ? slope_between(p, q) : slope_between(pts[i - 1], q);
    p.h1y = p.y + s * (q.x - p.x) / 3;
  }
  if (p.t1 == HANDLE_SMOOTH) {
    float s = i + 2 < pts.size() ? slope_between(p, pts[i + 2]) : slope_between(p, q);
    p.h2y = q.y - s * (q.x - p.x) / 3;
  }
}

Segment segment_of(const AnimEditorPoint& p, const AnimEditorPoint& q) {
  // The coefficients are for a parameter running from 0 to 1 across the segment, whatever its
  // length. Heights 0, 0, 1, 1 give a = -2, b = 3, c = 0, d = 0, and a + b + c + d equals the end
  // height 1.
  Segment s;
  s.x0 = p.x;
  s.d = p.y;
  s.c = 3 * (p.h1y - p.y);
  s.b = 3 * (p.y - 2 * p.h1y + p.h2y);
  s.a = q.y - p.y + 3 * (p.h1y - p.h2y);
  s.flags = uint32_t(p.t0) | uint32_t(p.t1) << 8;
  return s;
}

// The right handle continuing the tangent of the incoming handle h2 of prev.
float continued_right(const AnimEditorPoint& p, const AnimEditorPoint& prev, const AnimEditorPoint& next) {
  // The slope is measured from the incoming handle's actual place, then applied over a third of
  // the outgoing segment.
  return p.y + (next.x - p.x) * (p.y - prev.h2y) / (3 * (p.x - prev.h2x));
}

// The incoming handle continuing the tangent of p's right handle.
float continued_left(const AnimEditorPoint& p, const AnimEditorPoint& prev) {
  return p.y - (p.x - prev.x) * (p.h1y - p.y) / (3 * (p.h1x - p.x));
}

bool smooth_or_linear(uint8_t t) { return t == HANDLE_SMOOTH || t == HANDLE_LINEAR; }

}  // namespace

void AnimEditorCurve::rebuildPoints() {
  const DynArray<Segment>& s = curve->segments;
  int n = s.size();
  points.resize(n);
  for (int i = 0; i + 1 < n; i++) {
    const Segment& g = s[i];
    float len = s[i + 1].x0 - g.x0;
    AnimEditorPoint& p = points[i];
    p.x = g.x0, p.y = g.d;
    p.h1x = g.x0 + len / 3, p.h1y = g.d + g.c / 3;
    // The inverse of segment_of: with d = 0, c = 0, b = 3 the handles come back at heights 0 and
    // 1.
    p.h2x = g.x0 + 2 * len / 3, p.h2y = g.d + 2 * g.c / 3 + g.b / 3;
    p.t0 = uint8_t(g.flags), p.t1 = uint8_t(g.flags >> 8);
  }
  // The last point starts no segment, so its handles collapse onto it and count as Free.
  if (n) points[n - 1] = {s[n - 1].x0, s[n - 1].d, s[n - 1].x0, s[n - 1].d, s[n - 1].x0, s[n - 1].d, 0, 0};
}

void AnimEditorCurve::updateCurve() {
  int n = points.size();
  DynArray<Segment>& segs = curve->segments;
  int had = segs.size();
  segs.resize(n);
  for (int i = had; i < n; i++) segs[i] = Segment{};
  for (int i = 0; i + 1 < n; i++) {
    // Types are applied from point positions alone, so the order of the segments does not matter.
    apply_handle_types(points, i);
    segs[i] = segment_of(points[i], points[i + 1]);
  }
  // The last segment carries only the end time and, in d, the end value.
  if (n) segs[n - 1] = Segment{points[n - 1].x, 0, 0, 0, points[n - 1].y, 0};
  curve->changed = true;
}

// Needs at least two points; the handle updates check their index before they call it.
float calc_curve_point_slope(const AnimEditorCurve& c, int i) {
  const DynArray<AnimEditorPoint>& p = c.points;
  if (i < 1) return slope_between(p[0], p[1]);
  if (i < p.size() - 1) return slope_between(p[i - 1], p[i + 1]);
  return slope_between(p[i - 1], p[i]);
}

void AnimEditorCurve::updateRightHandle(int i) {
  // Indices without a right handle are ignored, which lets pointMoved pass i + 1 unchecked.
  if (i < 0 || i >= points.size() - 1) return;
  AnimEditorPoint& p = points[i];
  const AnimEditorPoint& next = points[i + 1];
  switch (p.t0) {
    case HANDLE_LINKED:
      // A Linked handle follows the opposite one only if that one is fixed by its type. Otherwise
      // this handle leads, and a Linked opposite handle is adjusted below.
      if (i >= 1 && smooth_or_linear(points[i - 1].t1)) p.h1y = continued_right(p, points[i - 1], next);
      break;
    case HANDLE_SMOOTH: p.h1y = p.y + calc_curve_point_slope(*this, i) * (next.x - p.x) / 3; break;
    case HANDLE_LINEAR: p.h1y = p.y + (next.y - p.y) / 3; break;
    default: break;
  }
  if (i >= 1 && points[i - 1].t1 == HANDLE_LINKED) points[i - 1].h2y = continued_left(p, points[i - 1]);
}

void AnimEditorCurve::updateLeftHandle(int i) {
  if (i < 1 || i >= points.size()) return;
  AnimEditorPoint& p = points[i];
  AnimEditorPoint& prev = points[i - 1];
  bool hasNext = i + 1 < points.size();
  switch (prev.t1) {
    case HANDLE_LINKED:
      if (hasNext && smooth_or_linear(p.t0)) prev.h2y = continued_left(p, prev);
      break;
    case HANDLE_SMOOTH: prev.h2y = p.y - calc_curve_point_slope(*this, i) * (p.x - prev.x) / 3; break;
    case HANDLE_LINEAR: prev.h2y = prev.y + 2 * (p.y - prev.y) / 3; break;
    default: break;
  }
  // The height just settled for the left handle is passed on to a Linked right handle, so this
  // must come after the switch.
  if (hasNext && p.t0 == HANDLE_LINKED) p.h1y = continued_right(p, prev, points[i + 1]);
}

void AnimEditorCurve::pointMoved(int i, float s0) {
  int n = points.size();
  bool keepsTangent = false;
  if (i > 0 && i < n - 1) {
    // Only an inner point has two handles. The tangent is kept when at least one of them is Linked
    // and neither is Smooth or Linear.
    uint8_t in = points[i - 1].t1, out = points[i].t0;
    keepsTangent = (out == HANDLE_LINKED && (in == HANDLE_FREE || in == HANDLE_LINKED)) ||
                   (out == HANDLE_FREE && in == HANDLE_LINKED);
  }
  if (keepsTangent) {
    AnimEditorPoint& p = points[i];
    // Both heights are rebuilt from the old slope over the new segment lengths: with s0 = 2 and
    // the next point 3 away, the right handle lies 2 above the point.
    p.h1y = p.y + s0 * (points[i + 1].x - p.x) / 3;
    points[i - 1].h2y = p.y - s0 * (p.x - points[i - 1].x) / 3;
  } else {
    updateLeftHandle(i);
    updateRightHandle(i);
  }
  // The far handles of the neighbours can depend on point i through a Smooth slope, so they are
  // refreshed once it has its new place.
  updateLeftHandle(i - 1);
  updateRightHandle(i + 1);
}
