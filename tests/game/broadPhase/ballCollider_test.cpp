/*
 * Checks the colliders that create_ball_collider makes from points with radii, first the
 * clustering and then the queries. The clustering tests look at ball counts, repeatability and
 * exact bits, the last against ReferenceKMeans, a scalar model kept here. The query tests place
 * one or two balls at known spots and compare hitTest, collideBall and computeBox with numbers
 * worked out by hand. A new collider holds one reference, which the test that built it gives back
 * with delRef. The closing test covers bilinear_closest_point, which needs no collider.
 */
#include "ballCollider.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "misc/qy_geometry.h"
#include "misc/qy_random.h"
#include "wrappedBox.h"

namespace {

// The radius goes into w. The seed is taken by value, so the caller's copy stays as it was.
std::vector<__m128> random_points(int n, uint64_t seed) {
  std::vector<__m128> pts;
  for (int i = 0; i < n; i++)
    pts.push_back(make_vec4(10 * RndGen::frand(seed), 4 * RndGen::frand(seed), 10 * RndGen::frand(seed),
                            0.05f + 0.1f * RndGen::frand(seed)));
  return pts;
}

// The slice gives the builder write access to the caller's vector, so tests that need the same
// input twice copy the points before building.
BallCollider* build(std::vector<__m128>& pts, int numBalls, int iterations) {
  return create_ball_collider(GenSlice<__m128>(pts.data(), int(pts.size())), numBalls, iterations);
}

TEST(BallCollider, BallCountIsClampedToRangeAndPoints) {
  // The count is held to 1..256 and then to the number of points. The last limit wins: 3 balls
  // from no points give 0, not 1.
  struct Case {
    int numBalls, points, expected;
  } cases[] = {{0, 50, 1}, {-1, 50, 1}, {300, 400, 256}, {10, 4, 4}, {3, 0, 0}};
  for (const Case& c : cases) {
    std::vector<__m128> pts = random_points(c.points, 5);
    BallCollider* col = build(pts, c.numBalls, 3);
    EXPECT_EQ(col->balls.num, c.expected) << c.numBalls << " balls from " << c.points << " points";
    EXPECT_EQ(col->refCount, 1);
    col->delRef();
  }
}

TEST(BallCollider, SameInputGivesTheSameCollider) {
  std::vector<__m128> a = random_points(500, 9), b = a;
  BallCollider* ca = build(a, 12, 10);
  BallCollider* cb = build(b, 12, 10);
  ASSERT_EQ(ca->balls.num, cb->balls.num);
  EXPECT_EQ(memcmp(ca->balls.data, cb->balls.data, sizeof(__m128) * size_t(ca->balls.num)), 0);
  ca->delRef();
  cb->delRef();
}

// A plain scalar k-means with the same rules (seeded draw, ties to the lowest
// centre, empty clusters at the origin) and the same float operations.
struct ReferenceKMeans {
  // run shuffles pts and appends to centres without clearing them, so one object serves one run.
  std::vector<__m128> pts, centres;

  int nearest(__m128 p) const {
    int best = 0;
    float bestD = 0;
    for (int c = 0; c < int(centres.size()); c++) {
      float dx = centres[c][0] - p[0], dy = centres[c][1] - p[1], dz = centres[c][2] - p[2];
      float d = dx * dx + dy * dy + dz * dz;
      // The strict comparison keeps the lowest index on a tie.
      if (c == 0 || d < bestD) best = c, bestD = d;
    }
    return best;
  }

  std::vector<__m128> run(int k, int iterations) {
    int n = int(pts.size());
    // The product wraps at 32 bits and is then sign-extended: 200 balls from 3000 points give
    // 600000, while a product with bit 31 set fills the upper half with ones.
    uint64_t state = uint64_t(int64_t(int32_t(uint32_t(k) * uint32_t(n))));
    for (int i = 0; i < k; i++) {
      uint32_t r = RndGen::next32(state);
      // A partial shuffle: the high half of the product maps r to 0..n-i-1, so 10 remaining points
      // and r = 2^31 give offset 5. It needs k <= n, or the swap leaves the array.
      std::swap(pts[i], pts[i + int((uint64_t(n - i) * r) >> 32)]);
      centres.push_back(pts[i]);
    }
    for (int it = 0; it < iterations; it++) {
      std::vector<__m128> sums(k, vzero());
      // The fourth lane counts the points. Centres move only after the full pass, because nearest
      // reads them.
      for (__m128 p : pts) sums[nearest(p)] += make_vec4(p[0], p[1], p[2], 1);
      // Dividing by at least 1 puts an empty cluster at the origin instead of making NaNs.
      for (int c = 0; c < k; c++) centres[c] = sums[c] / std::max(sums[c][3], 1.0f);
    }
    // Points are assigned once more to the final centres; with 0 iterations those are the drawn
    // points themselves.
    std::vector<std::vector<__m128>> groups(k);
    for (__m128 p : pts) groups[nearest(p)].push_back(p);
    std::vector<__m128> balls;
    for (auto& g : groups) balls.push_back(compute_bounding_sphere(g.data(), int(g.size())));
    return balls;
  }
};

// The model gets its copy of the points before build runs. Comparing ball g with ball g also pins
// the cluster order, which a comparison as sets would miss.
TEST(BallCollider, ManyClustersStayInOrderAndEachBallBoundsItsPoints) {
  std::vector<__m128> pts = random_points(3000, 77);
  ReferenceKMeans ref{pts, {}};
  std::vector<__m128> expected = ref.run(200, 4);
  BallCollider* col = build(pts, 200, 4);
  ASSERT_EQ(col->balls.num, 200);
  for (int g = 0; g < 200; g++)
    EXPECT_EQ(memcmp(&col->balls[g], &expected[g], sizeof(__m128)), 0) << "ball " << g;
  col->delRef();
}

TEST(BallCollider, EmptyClustersSitAtTheOrigin) {
  // Two identical points: the second centre draws the same spot, ties go to the first.
  std::vector<__m128> pts = {make_vec4(3, 3, 3, 0.5f), make_vec4(3, 3, 3, 0.5f)};
  BallCollider* col = build(pts, 2, 2);
  ASSERT_EQ(col->balls.num, 2);
  EXPECT_EQ(col->balls[0][0], 3.0f);
  EXPECT_EQ(col->balls[0][3], 0.5f);
  for (int l = 0; l < 4; l++) EXPECT_EQ(col->balls[1][l], 0.0f);
  col->delRef();
}

// Point indices past 24 bits must not spill into the cluster of the sort: with
// one ball, the ball bounds every point, also the one at index 2^24.
TEST(BallCollider, PointIndicesPast24BitsStayInTheirCluster) {
  std::vector<__m128> pts((1 << 24) + 1, make_vec4(1, 1, 1, 0.5f));
  pts.back() = make_vec4(101, 1, 1, 0.5f);
  BallCollider* col = build(pts, 1, 0);
  ASSERT_EQ(col->balls.num, 1);
  // The ball spans x from 1 - 0.5 to 101 + 0.5, so its centre is 51 and its radius 50.5. Losing
  // the last point would leave centre 1 and radius 0.5.
  EXPECT_EQ(col->balls[0][0], 51.0f);
  EXPECT_EQ(col->balls[0][3], 50.5f);
  col->delRef();
}

// One collider ball in world space: at `centre` with radius `r` under the identity.
BallCollider* one_ball(__m128 centre, float r) {
  std::vector<__m128> pts = {make_vec4(getx(centre), gety(centre), getz(centre), r)};
  return build(pts, 1, 0);
}

// The distance 2 equals the sum of the radii: hitTest counts that as a hit, collideBall does not.
// The sevens show that a miss leaves both outputs alone.
TEST(BallCollider, TouchingHitsButDoesNotPenetrate) {
  BallCollider* col = one_ball(make_vec4(0, 0, 0, 0), 1);
  Matrix44 tm;
  __m128 hit = make_vec4(7, 7, 7, 7), other = hit;
  EXPECT_TRUE(col->hitTest(make_vec4(2, 0, 0, 1), 1, tm, 1));
  EXPECT_FALSE(col->collideBall(make_vec4(2, 0, 0, 1), 1, hit, other, tm, 1, false));
  EXPECT_EQ(hit[0], 7.0f) << "untouched without a hit";
  EXPECT_EQ(other[0], 7.0f);
  EXPECT_FALSE(col->hitTest(make_vec4(2.01f, 0, 0, 1), 1, tm, 1));
  col->delRef();
}

TEST(BallCollider, OffsetsWrapAcrossTheSeam) {
  BallCollider* col = one_ball(vzero(), 0.05f);
  Matrix44 tm(make_vec4(1, 0, 0, 0), make_vec4(0, 1, 0, 0), make_vec4(0, 0, 1, 0), make_vec4(0.1f, 0, 5, 1));
  __m128 pos = make_vec4(511.9f, 0, 5, 1), hit, other;
  EXPECT_TRUE(col->hitTest(pos, 0.16f, tm, 1));
  EXPECT_FALSE(col->hitTest(pos, 0.14f, tm, 1));
  ASSERT_TRUE(col->collideBall(pos, 0.16f, hit, other, tm, 1, false));
  EXPECT_NEAR(hit[0], 512.06f, 1e-3f);
  EXPECT_NEAR(other[0], 0.05f, 1e-4f);
  EXPECT_FALSE(col->collideBall(pos, 0.14f, hit, other, tm, 1, false));
  col->delRef();
}

// With height ignored the depths are 1.5 - 1.4 = 0.1 for the ball at 0 and 1.5 - 0.1 = 1.4 for the
// other, which wins. Its surface point is 1.5 - 1, and the query's deepest point is 1.4 + 0.5.
TEST(BallCollider, FlatIgnoresHeightAndTheDeepestBallWins) {
  std::vector<__m128> pts = {make_vec4(0, 0, 0, 1), make_vec4(1.5f, 0, 0, 1)};
  BallCollider* col = build(pts, 2, 0);
  Matrix44 tm;
  __m128 hit, other;
  __m128 high = make_vec4(1.4f, 100, 0, 1);
  EXPECT_FALSE(col->collideBall(high, 0.5f, hit, other, tm, 1, false));
  ASSERT_TRUE(col->collideBall(high, 0.5f, hit, other, tm, 1, true));
  // Nearer to the ball at x = 1.5: its surface point faces the query ball.
  EXPECT_NEAR(other[0], 0.5f, 1e-5f);
  EXPECT_NEAR(hit[0], 1.9f, 1e-5f);
  col->delRef();
}

// The box holds min x, min z, max x, max z. The centre lands at x = 10 + 2 * 1 = 12 and z = 20,
// and the radius grows to 1.
TEST(BallCollider, BoxFollowsTransformAndScale) {
  std::vector<__m128> pts = {make_vec4(1, 0, 0, 0.5f)};
  BallCollider* col = build(pts, 1, 0);
  Matrix44 tm(make_vec4(0, 0, 0, 1), make_vec4(10, 0, 20, 1), 2.0f);
  __m128 box = col->computeBox(tm, 2.0f);
  EXPECT_EQ(box[0], 11.0f);
  EXPECT_EQ(box[1], 19.0f);
  EXPECT_EQ(box[2], 13.0f);
  EXPECT_EQ(box[3], 21.0f);
  col->delRef();
}

// An empty collider yields an inverted box, min above max, which fails the overlap test even
// against a huge box.
TEST(BallCollider, EmptyColliderOverlapsNothing) {
  std::vector<__m128> none;
  BallCollider* col = build(none, 4, 10);
  Matrix44 tm;
  __m128 box = col->computeBox(tm, 1);
  EXPECT_EQ(box[0], FLT_MAX);
  EXPECT_EQ(box[3], -FLT_MAX);
  EXPECT_FALSE(wrapped_boxes_overlap(box, make_vec4(-1000, -1000, 1000, 1000)));
  __m128 hit, other;
  EXPECT_FALSE(col->hitTest(vzero(), 100, tm, 1));
  EXPECT_FALSE(col->collideBall(vzero(), 100, hit, other, tm, 1, false));
  col->delRef();
}

// u and v are both start and result. The flat patch clamps 1.5 and -0.3 to 1 and 0. In the second
// the height equals u, so the nearest u is (0.2 + 0.6) / 2 = 0.4. Zero iterations return the start
// values.
TEST(BilinearClosestPoint, FlatSlopedAndNoIterations) {
  float u = 0.5f, v = 0.5f;
  bilinear_closest_point(u, v, make_vec4(1.5f, 7, -0.3f, 0), 3, 3, 3, 3, 1);
  EXPECT_EQ(u, 1.0f);
  EXPECT_EQ(v, 0.0f);
  bilinear_closest_point(u, v, make_vec4(0.2f, 0.6f, 0.4f, 0), 0, 1, 0, 1, 3);
  EXPECT_NEAR(u, 0.4f, 1e-6f);
  EXPECT_NEAR(v, 0.4f, 1e-6f);
  u = v = 0.25f;
  bilinear_closest_point(u, v, make_vec4(0.9f, 0, 0.9f, 0), 0, 1, 0, 1, 0);
  EXPECT_EQ(u, 0.25f);
  EXPECT_EQ(v, 0.25f);
}

}  // namespace
