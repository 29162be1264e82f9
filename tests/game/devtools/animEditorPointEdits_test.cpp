/*
 * Checks edits to single points of a curve: inserting, removing, dragging and picking them, and
 * the mapping between curve units and pixels. The tests work on a local curve and its points,
 * without the editor's global state or undo. Elements are numbered three to a point: 3 * i is
 * point i, the next number its right handle, and the one after that the left handle of point i +
 * 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animEditorPointEdits.h"

namespace {

// Points (0, 0), (1, 1), (3, 0) with free handles at 1/3 and 2/3.
std::vector<AnimEditorPoint> three_points() {
  return {{0, 0, 1.0f / 3, 0.6f, 2.0f / 3, 0.9f, HANDLE_FREE, HANDLE_SMOOTH},
          {1, 1, 5.0f / 3, 1.3f, 7.0f / 3, 0.6f, HANDLE_FREE, HANDLE_LINEAR},
          {3, 0, 3, 0, 3, 0, HANDLE_FREE, HANDLE_FREE}};
}

struct Fixture {
  // Declared before e, which keeps a pointer to it. A copied Fixture would still point at the
  // original's curve.
  ScalarCurve curve{"edits", nullptr};
  AnimEditorCurve e{&curve, {}};
  explicit Fixture(std::vector<AnimEditorPoint> pts) { e.points.setFrom(pts.data(), int(pts.size())); }
};

TEST(AnimEditorPointEdits, InsertionJoinsTheNeighboursOrIsRefusedNextToAPoint) {
  struct Case {
    float x, y;
    int at;                         // -1: refused
    // Handles of a new outer segment sit at its thirds: from -1.5 to 0 they lie at -1 and -0.5.
    // Inside a segment the old handles are halved toward their ends, 1.3 becoming 1 + 0.3 / 2 =
    // 1.15, and the second one moves to the new point together with its type.
    AnimEditorPoint made, before;   // the new point and the one before it afterwards
  } cases[] = {
      {-1.5f, 0.3f, 0, {-1.5f, 0.3f, -1, 0.3f, -0.5f, 0, HANDLE_LINKED, HANDLE_LINKED}, {}},
      {4.5f, 2, 3, {4.5f, 2, 4.5f, 2, 4.5f, 2, HANDLE_FREE, HANDLE_FREE},
       {3, 0, 3.5f, 0, 4, 2, HANDLE_LINKED, HANDLE_LINKED}},
      // In the middle of (1, 1)..(3, 0): L = R = 1, the old handles halved toward their ends.
      {2, 0.5f, 2, {2, 0.5f, 2 + 1.0f / 3, 0.5f, 3 + (7.0f / 3 - 3) / 2, 0.3f, HANDLE_LINKED, HANDLE_LINEAR},
       {1, 1, 1 + 1.0f / 3, 1.15f, 2 - 1.0f / 3, 0.5f, HANDLE_FREE, HANDLE_LINKED}},
      {1.0000005f, 7, -1, {}, {}},
      {0.9999995f, 7, -1, {}, {}},
      {3, 7, -1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Fixture f(three_points());
    int at = insert_curve_point(f.e, c.x, c.y);
    ASSERT_EQ(at, c.at);
    if (at < 0) {
      ASSERT_EQ(f.e.points.size(), 3);
      for (int i = 0; i < 3; i++) EXPECT_EQ(f.e.points[i].x, three_points()[i].x);
      continue;
    }
    ASSERT_EQ(f.e.points.size(), 4);
    auto same = [](const AnimEditorPoint& a, const AnimEditorPoint& b) {
      EXPECT_FLOAT_EQ(a.x, b.x);
      EXPECT_FLOAT_EQ(a.y, b.y);
      EXPECT_FLOAT_EQ(a.h1x, b.h1x);
      EXPECT_FLOAT_EQ(a.h1y, b.h1y);
      EXPECT_FLOAT_EQ(a.h2x, b.h2x);
      EXPECT_FLOAT_EQ(a.h2y, b.h2y);
      EXPECT_EQ(a.t0, b.t0);
      EXPECT_EQ(a.t1, b.t1);
    };
    same(f.e.points[at], c.made);
    if (at > 0) same(f.e.points[at - 1], c.before);
    // Written back, nothing divides by zero.
    f.e.updateCurve();
    for (const ScalarCurve::Segment& s : f.curve.segments)
      for (float v : {s.x0, s.a, s.b, s.c, s.d}) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(AnimEditorPointEdits, RemovalKeepsTwoPointsAndTakesOverTheOutgoingHandle) {
  Fixture two({three_points()[0], three_points()[2]});
  EXPECT_FALSE(remove_curve_point(two.e, 1));
  EXPECT_EQ(two.e.points.size(), 2);

  Fixture f(three_points());
  ASSERT_TRUE(remove_curve_point(f.e, 1));
  ASSERT_EQ(f.e.points.size(), 2);
  // Point 0 keeps its own right handle and takes the removed point's h2 with its type, so the
  // joined segment reaches (3, 0) through the same handle as before.
  EXPECT_EQ(f.e.points[0].h2x, 7.0f / 3);
  EXPECT_EQ(f.e.points[0].h2y, 0.6f);
  EXPECT_EQ(f.e.points[0].t1, HANDLE_LINEAR);
  EXPECT_EQ(f.e.points[0].h1y, 0.6f);
  Fixture first(three_points());
  ASSERT_TRUE(remove_curve_point(first.e, 0));
  EXPECT_EQ(first.e.points[0].x, 1.0f);
}

TEST(AnimEditorPointEdits, MovedPointsStayInsideTheirNeighbours) {
  struct Case {
    int point;
    // x stops one CURVE_POINT_GAP short of a neighbour, while the end points are free on their
    // outer side. y follows in full even where x was stopped.
    float dx, x;
  } cases[] = {{1, 5, 3 - CURVE_POINT_GAP}, {1, -5, 0 + CURVE_POINT_GAP}, {1, 0.5f, 1.5f}, {0, -2, -2}, {2, 4, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point * 100 + c.dx);
    Fixture f(three_points());
    move_curve_element(f.e, 3 * c.point, c.dx, 0.25f);
    EXPECT_EQ(f.e.points[c.point].x, c.x);
    EXPECT_FLOAT_EQ(f.e.points[c.point].y, three_points()[c.point].y + 0.25f);
  }
}

TEST(AnimEditorPointEdits, HitTestTakesTheNearestWithinItsRadius) {
  // One pixel per unit: screen = (x, -y) shifted by (100, 100).
  AnimEditorMapping m;
  m.sx = 1, m.sy = -1, m.ox = 100, m.oy = 100;
  std::vector<AnimEditorPoint> pts = {{0, 0, 10, 0, 20, 0, 0, 0}, {30, 0, 30, 0, 30, 0, 0, 0}};
  Fixture f(pts);
  struct Case {
    float px, py;
    // The elements lie at 100, 110, 120 and 130. At 115 and 125 two are equally far and the lower
    // number wins. At (100, 115) the distance equals the radius, which no longer counts as a hit.
    int element;
  } cases[] = {{101, 100, 0}, {109, 100, 1}, {115, 100, 1}, {116, 100, 2}, {125, 100, 2}, {126, 100, 3}, {100, 115, -1},
               {160, 100, -1}, {30 + 100 + 14, 100, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.px);
    EXPECT_EQ(hit_curve_element(f.e, m, c.px, c.py, 15), c.element);
  }
}

TEST(AnimEditorPointEdits, ViewMapsCurveUnitsToThePixelsOfItsRectangle) {
  // The default view shows 1.5 units each way: 300 / 200 and 150 / 100. sy is negative because
  // screen y grows downward. The middle row, 125, shows 0.64, so 0 lies 64 pixels lower, at 189.
  AnimEditorMapping m = anim_editor_mapping(AnimEditorView{}, 100, 50, 300, 150);
  EXPECT_FLOAT_EQ(m.sx, 200);
  EXPECT_FLOAT_EQ(m.sy, -100);
  EXPECT_FLOAT_EQ(m.screenX(0), 120);
  EXPECT_FLOAT_EQ(m.screenY(0), 189);
  EXPECT_FLOAT_EQ(m.screenX(1.4f), 400);  // the right edge: centre 0.65 + 1.5 / 2
  EXPECT_FLOAT_EQ(m.curveX(m.screenX(0.3f)), 0.3f);
  EXPECT_FLOAT_EQ(m.curveY(m.screenY(0.7f)), 0.7f);
}

}  // namespace
