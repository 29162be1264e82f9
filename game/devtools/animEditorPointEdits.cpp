/*
 * Finds, inserts, removes and moves the points and handles of an open curve by element number. The
 * points must be in order of time, which insertion keeps by its search and moving by clamping
 * between the neighbours. Moves hand over to the curve's handle updates so that the types around
 * the element still hold. The curve's segments are not touched here.
 */
#include "animEditorPointEdits.h"

#include <algorithm>
#include <cmath>

namespace {

float square(float v) { return v * v; }

AnimEditorPoint joined(float x, float y) { return {x, y, x, y, x, y, HANDLE_FREE, HANDLE_FREE}; }

// Before the first point: a Linked segment with flat handles at 1/3 and 2/3.
void insert_first(DynArray<AnimEditorPoint>& p, float x, float y) {
  float d = p[0].x - x;
  // Placed at 0 before a point at 3, the new point has its handles at 1 and 2.
  AnimEditorPoint n = {x, y, x + d / 3, y, p[0].x - d / 3, p[0].y, HANDLE_LINKED, HANDLE_LINKED};
  p.insert(0, 1, &n);
}

void insert_last(DynArray<AnimEditorPoint>& p, float x, float y) {
  AnimEditorPoint& last = p[p.size() - 1];
  float d = x - last.x;
  // The old last point had no segment of its own, so both its handles are set here. This is done
  // before the insertion, which can move the array's storage and leave `last` dangling.
  last.h1x = last.x + d / 3, last.h1y = last.y;
  last.h2x = x - d / 3, last.h2y = y;
  last.t0 = last.t1 = HANDLE_LINKED;
  AnimEditorPoint n = joined(x, y);
  p.insert(p.size(), 1, &n);
}

// Splits the segment from p[at - 1] to p[at], shortening its handles in proportion.
void insert_between(DynArray<AnimEditorPoint>& p, int at, float x, float y) {
  AnimEditorPoint& P = p[at - 1];
  const AnimEditorPoint& Q = p[at];
  float L = x - P.x, R = Q.x - x, T = L + R;
  // The new point takes over the old left handle of Q and its type, so this must be read before
  // P's is overwritten. Splitting 0 to 4 at 1 gives L = 1 and R = 3: P's handle offset shrinks to
  // a quarter, Q's to three quarters.
  AnimEditorPoint n = {x, y, x + R / 3, y, Q.x + (P.h2x - Q.x) * R / T, Q.y + (P.h2y - Q.y) * R / T,
                       HANDLE_LINKED, P.t1};
  P.h2x = x - L / 3, P.h2y = y;
  P.h1x = P.x + (P.h1x - P.x) * L / T, P.h1y = P.y + (P.h1y - P.y) * L / T;
  P.t1 = HANDLE_LINKED;
  p.insert(at, 1, &n);
}

void move_point(AnimEditorCurve& e, int i, float dx, float dy) {
  DynArray<AnimEditorPoint>& p = e.points;
  // The slope is taken before the move, because pointMoved needs it to restore the tangent.
  float s0 = right_handle_slope(e, i);
  float lo = i > 0 ? p[i - 1].x + CURVE_POINT_GAP : -HUGE_VALF;
  float hi = i + 1 < p.size() ? p[i + 1].x - CURVE_POINT_GAP : HUGE_VALF;
  p[i].x = std::min(std::max(p[i].x + dx, lo), hi);
  p[i].y += dy;
  // Both handles of the point rise with it; pointMoved then settles their heights by type.
  p[i].h1y += dy;
  if (i > 0) p[i - 1].h2y += dy;
  e.pointMoved(i, s0);
}

}  // namespace

bool valid_curve_element(const AnimEditorCurve& e, int element) {
  int n = e.points.size();
  if (element < 0 || element / 3 >= n) return false;
  // The last point has no handles: with three points, elements 0 to 6 are valid while 7 and 8 are
  // not.
  return element % 3 == 0 || element / 3 < n - 1;
}

int hit_curve_element(const AnimEditorCurve& e, const AnimEditorMapping& m, float px, float py, float pixels) {
  int best = -1;
  // Distances are compared squared, and starting from the search radius rejects whatever is not
  // nearer than that.
  float bestDist = pixels * pixels;
  auto test = [&](int element, float x, float y) {
    float d = square(m.screenX(x) - px) + square(m.screenY(y) - py);
    if (d < bestDist) best = element, bestDist = d;
  };
  const DynArray<AnimEditorPoint>& p = e.points;
  for (int i = 0; i < p.size(); i++) {
    test(3 * i, p[i].x, p[i].y);
    if (i + 1 == p.size()) break;
    test(3 * i + 1, p[i].h1x, p[i].h1y);
    test(3 * i + 2, p[i].h2x, p[i].h2y);
  }
  return best;
}

int insert_curve_point(AnimEditorCurve& e, float x, float y) {
  DynArray<AnimEditorPoint>& p = e.points;
  int n = p.size(), at = 0;
  while (at < n && p[at].x <= x) at++;
  // The search stops at the first point later than x, so only the points on either side need
  // checking. An equal time counts as too near.
  bool tooNear = (at > 0 && x - p[at - 1].x < CURVE_POINT_GAP) || (at < n && p[at].x - x < CURVE_POINT_GAP);
  if (n == 0 || tooNear) return -1;
  if (at == 0)
    insert_first(p, x, y);
  else if (at == n)
    insert_last(p, x, y);
  else
    insert_between(p, at, x, y);
  return at;
}

bool remove_curve_point(AnimEditorCurve& e, int i) {
  DynArray<AnimEditorPoint>& p = e.points;
  if (p.size() <= 2 || i < 0 || i >= p.size()) return false;
  if (i > 0) {
    // The segment into point i now ends at the next point, so it takes over that point's left
    // handle and type. The first point has no such segment.
    p[i - 1].h2x = p[i].h2x, p[i - 1].h2y = p[i].h2y;
    p[i - 1].t1 = p[i].t1;
  }
  p.erase(i, 1);
  return true;
}

void cycle_handle_type(AnimEditorCurve& e, int element) {
  if (!valid_curve_element(e, element) || element % 3 == 0) return;
  AnimEditorPoint& p = e.points[element / 3];
  uint8_t& t = element % 3 == 1 ? p.t0 : p.t1;
  // Only the type changes here; a height that follows from it is set when the points are written
  // to the curve.
  t = uint8_t((t + 1) % 4);
}

void move_curve_element(AnimEditorCurve& e, int element, float dx, float dy) {
  if (!valid_curve_element(e, element)) return;
  int i = element / 3;
  switch (element % 3) {
    case 0: return move_point(e, i, dx, dy);
    case 1:
      // Handles move only in height, so dx is ignored. For a Smooth or Linear handle the update
      // then puts back the height its type demands.
      e.points[i].h1y += dy;
      return e.updateRightHandle(i);
    default:
      e.points[i].h2y += dy;
      // The element is stored with point i but belongs to point i + 1, hence the index.
      return e.updateLeftHandle(i + 1);
  }
}

float right_handle_slope(const AnimEditorCurve& e, int i) {
  const AnimEditorPoint& p = e.points[i];
  if (i + 1 >= e.points.size()) return 0;
  return (p.h1y - p.y) / (p.h1x - p.x);
}
