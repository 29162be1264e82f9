// Trails: the table and its free list, points across the world's edge,
// stopping, the defaults a reused trail gets and stale ids.
#include "trailFx.h"

#include <gtest/gtest.h>

#include "commonFx.h"

namespace {

// The lane index is a run-time value, so the vector is written to memory first; _mm_store_ps
// requires the 16-byte alignment.
float trail_lane(__m128 v, int i) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return f[i];
}

// Returns the new trail's id, or -1 when the table is full. The velocity is zero, so these points
// do not drift during updates and a test can reason about x alone.
int add_at(float x, D3dColor colour = 0xFF112233) {
  return add_trail_fx(_mm_setr_ps(x, 5, 0, 0), _mm_setzero_ps(), _mm_setr_ps(0, 1, 0, 0), 1, 0, colour);
}

void point_at(int id, float x) { add_trail_point(id, _mm_setr_ps(x, 5, 0, 0), _mm_setzero_ps(), _mm_setr_ps(0, 1, 0, 0)); }

class TrailTest : public ::testing::Test {
 protected:
  // The trail table and its free list are globals shared by the tests, so each test starts by
  // resetting them; the expected ids depend on it.
  void SetUp() override { reset_common_fx(); }
};

TEST_F(TrailTest, TableHandsOutIdsInOrderAndRunsOut) {
  EXPECT_EQ(add_at(0), 0);
  EXPECT_EQ(add_at(0), 1);
  for (int i = 2; i < kNumTrails; i++) ASSERT_EQ(add_at(0), i);
  EXPECT_EQ(add_at(0), -1);
  // With the table full, slot 7 becomes the only free one, so the next add must return it.
  kill_trail_fx(7);
  EXPECT_EQ(add_at(0), 7);
  reset_common_fx();
  EXPECT_EQ(add_at(0), 0);
}

TEST_F(TrailTest, FirstPointTakesTheTrailsColour) {
  int id = add_at(3, 0xFFABCDEF);
  const TrailFx& tr = trail_table[id];
  EXPECT_EQ(tr.count, 1);
  EXPECT_EQ(tr.points[tr.head].colour.u, 0xFFABCDEFu);
  // A point takes the trail's colour when it is added, so this change reaches later points but not
  // the one already stored. The newest point is at head, and older ones follow at head + 1,
  // wrapping at kTrailPoints.
  set_trail_color(id, 0xFF000001);
  point_at(id, 4);
  EXPECT_EQ(tr.points[tr.head].colour.u, 0xFF000001u);
  EXPECT_EQ(tr.points[(tr.head + 1) % kTrailPoints].colour.u, 0xFFABCDEFu);
}

TEST_F(TrailTest, PointsStayContinuousAcrossTheWorldsEdge) {
  int id = add_at(0.5f);
  // The world is 512 wide. A step of 511 is more than half of that, so the point is stored as
  // 511.5 - 512 = -0.5, next to its predecessor.
  point_at(id, 511.5f);  // 511 to +x of the previous point is 1 to -x
  const TrailFx& tr = trail_table[id];
  EXPECT_FLOAT_EQ(trail_lane(tr.points[tr.head].pos, 0), -0.5f);
  EXPECT_FLOAT_EQ(trail_lane(tr.points[tr.head].prevPos, 0), 0.5f);  // grows out of the previous point
  // The update shifts the whole trail so the newest point lies in [0, 512).
  update_trails(0.05f);
  EXPECT_FLOAT_EQ(trail_lane(tr.points[tr.head].pos, 0), 511.5f);
  // Both points moved by +512, so the older one may lie outside the world. Wrapping each point
  // separately would put it at 0.5 and stretch the trail across the whole world.
  EXPECT_FLOAT_EQ(trail_lane(tr.points[(tr.head + 1) % kTrailPoints].pos, 0), 512.5f);
}

TEST_F(TrailTest, RingKeepsSixteenNewestPoints) {
  int id = add_at(0);
  // With the first point, 21 are added at x = 0 to 20. The ring drops the five oldest, so x = 5 is
  // the oldest left, 15 places after head.
  for (int i = 1; i <= 20; i++) point_at(id, float(i));
  const TrailFx& tr = trail_table[id];
  EXPECT_EQ(tr.count, kTrailPoints);
  EXPECT_FLOAT_EQ(trail_lane(tr.points[tr.head].pos, 0), 20);
  EXPECT_FLOAT_EQ(trail_lane(tr.points[(tr.head + 15) % kTrailPoints].pos, 0), 5);
}

TEST_F(TrailTest, StoppingTrailLosesOnePointPerStep) {
  int id = add_at(0);
  for (int i = 1; i < 5; i++) point_at(id, float(i));
  stop_trail_fx(id);
  // Five points take five updates to go. The update that removes the last one also frees the slot
  // and puts it at the head of the free list.
  for (int step = 1; step <= 5; step++) {
    update_trails(0.05f);
    EXPECT_EQ(trail_table[id].count, 5 - step) << step;
  }
  EXPECT_FALSE(trail_table[id].isAlive());
  EXPECT_EQ(trail_free_head, id);
  stop_trail_fx(id);  // on a free trail: nothing
  EXPECT_FALSE(trail_table[id].stopping);
}

TEST_F(TrailTest, ReusedTrailHasTheDefaults) {
  ColorRamp other = {};
  int id = add_at(0);
  // Each of the five values differs from its default, so any that survives the reuse shows up
  // below.
  set_trail_tc(id, 3, 2, 1, 0.5f, 0.75f);
  set_trail_ramp(id, &other);
  kill_trail_fx(id);
  // The same slot has to come back, or the checks below would read one whose settings were never
  // changed.
  ASSERT_EQ(add_at(0), id);
  const TrailFx& tr = trail_table[id];
  EXPECT_EQ(tr.ramp, &default_trail_ramp);
  EXPECT_FLOAT_EQ(tr.uScale, 1);
  EXPECT_FLOAT_EQ(tr.uSpeed, 0);
  EXPECT_FLOAT_EQ(tr.uOffset, 0);
  EXPECT_FLOAT_EQ(tr.vPlus, 0);
  EXPECT_FLOAT_EQ(tr.vMinus, 0.25f);
  EXPECT_EQ(tr.count, 1);
}

TEST_F(TrailTest, StaleAndOutOfRangeIdsAreIgnored) {
  int id = add_at(0);
  kill_trail_fx(id);
  point_at(id, 1);  // stale: must not revive a slot on the free list
  EXPECT_FALSE(trail_table[id].isAlive());
  EXPECT_EQ(add_at(0), id);  // and the next trail is handed out normally
  for (int bad : {-1, kNumTrails, 1 << 30}) {
    point_at(bad, 1);
    set_trail_color(bad, 0);
    set_trail_tc(bad, 0, 0, 0, 0, 0);
    set_trail_ramp(bad, nullptr);
    stop_trail_fx(bad);
    kill_trail_fx(bad);
  }
  // The live trail still has its single point, so none of the bad ids was mapped onto its slot.
  EXPECT_EQ(trail_table[id].count, 1);
}

TEST_F(TrailTest, UpdateMovesPointsAndScrollsU) {
  int id = add_trail_fx(_mm_setr_ps(10, 0, 0, 0), _mm_setr_ps(2, 4, 0, 0), _mm_setzero_ps(), 0, 0, 0xFFFFFFFF);
  set_trail_tc(id, 1, 3, 0, 0, 0.25f);
  // Half a second moves the point by velocity * 0.5, from (10, 0) to (11, 2), and scrolls u by 3 *
  // 0.5 = 1.5. prevPos keeps the position from before the step.
  update_trails(0.5f);
  const TrailFx& tr = trail_table[id];
  EXPECT_FLOAT_EQ(trail_lane(tr.points[tr.head].pos, 0), 11);
  EXPECT_FLOAT_EQ(trail_lane(tr.points[tr.head].pos, 1), 2);
  EXPECT_FLOAT_EQ(trail_lane(tr.points[tr.head].prevPos, 0), 10);
  EXPECT_FLOAT_EQ(tr.uOffset, 1.5f);
}

TEST(DefaultTrailRamp, AlphaRisesHoldsAndFalls) {
  EXPECT_FLOAT_EQ(trail_lane(default_trail_ramp.c[0], 3), 0);
  EXPECT_FLOAT_EQ(trail_lane(default_trail_ramp.c[96], 3), 0.5f);  // x = 0.375, halfway up
  // Entry 200 is x = 200 / 256, about 0.78, which is still in the hold; the fall to 0 is complete
  // at entry 256.
  EXPECT_FLOAT_EQ(trail_lane(default_trail_ramp.c[200], 3), 1);
  EXPECT_FLOAT_EQ(trail_lane(default_trail_ramp.c[256], 3), 0);
  EXPECT_FLOAT_EQ(trail_lane(default_trail_ramp.c[128], 0), 1);
}

}  // namespace
