#include <cmath>

#include "pcloud_fixtures.h"

namespace {

// Normals packed pointing along +z, -z and x.
constexpr uint32_t UP = 0x7F7FFF, DOWN = 0x7F7F00;

TEST(PointCloudProcess, BoundingSphereAndMinimumSize) {
  PointCloud one;
  build_cloud(one, {{0, 0, 0, 2}}, false);
  __m128 s = one.calcBoundingSphere(1);
  EXPECT_EQ(getx(s), 0.0f);
  EXPECT_FLOAT_EQ(getw(s), 1.01f);
  PointCloud two;
  build_cloud(two, {{-1, 0, 0, 0.5f}, {3, 2, 0, 1}}, false);
  s = two.calcBoundingSphere(1);
  EXPECT_EQ(getx(s), 1.0f);
  EXPECT_EQ(gety(s), 1.0f);
  EXPECT_FLOAT_EQ(getw(s), (sqrtf(5) + 0.5f) * 1.01f);
  EXPECT_EQ(two.calcMinPointSize(), 0.5f);
  DynArray<__m128> balls;
  two.getBalls(balls);
  ASSERT_EQ(balls.size(), 2);
  EXPECT_EQ(getx(balls[1]), 3.0f);
  EXPECT_EQ(getw(balls[1]), 0.5f);
}

TEST(PointCloudProcess, NodeTransformsComposeUpTheChain) {
  PointCloud c;
  c.nodes.resize(3);
  c.nodes[0].matrix.r[3] = make_vec4(10, 0, 0, 1);
  c.nodes[1].parent = 0;
  c.nodes[1].matrix.r[0] = make_vec4(2, 0, 0, 0);
  c.nodes[1].matrix.r[3] = make_vec4(0, 5, 0, 1);
  c.nodes[2].parent = 1;
  c.nodes[2].matrix.r[3] = make_vec4(1, 0, 0, 1);
  for (int outside : {-1, 3}) EXPECT_EQ(getx(c.calcNodeWtm(outside).r[3]), 0.0f) << outside;
  EXPECT_EQ(getx(c.calcNodeWtm(0).r[3]), 10.0f);
  Matrix44 m = c.calcNodeWtm(2);  // (1,0,0) scaled by 2 in node 1, then moved
  EXPECT_EQ(getx(m.r[3]), 12.0f);
  EXPECT_EQ(gety(m.r[3]), 5.0f);
  // A cycle made in memory ends after as many steps as there are nodes.
  c.nodes[0].parent = 2;
  m = c.calcNodeWtm(2);
  EXPECT_TRUE(std::isfinite(getx(m.r[3])));
}

TEST(PointCloudProcess, ThicknessEdgeCases) {
  PointCloud empty;
  build_cloud(empty, {}, false);
  empty.computeThickness();
  EXPECT_EQ(empty.thikCh, 24);
  EXPECT_EQ(empty.stride, 28);

  PointCloud one;
  build_cloud(one, {{0, 0, 0, 1}}, false);
  one.computeThickness();
  EXPECT_EQ(one.readF(0, one.thikCh), 0.0f);

  // Point 0 looks down at point 1 straight below it: the ball through both
  // has radius 1. Point 1 looks down into nothing.
  PointCloud pair;
  build_cloud(pair, {{0, 0, 2, 1, UP}, {0, 0, 0, 1, UP}}, false);
  pair.computeThickness();
  EXPECT_NEAR(pair.readF(0, pair.thikCh), 1.0f, 1e-3f);
  EXPECT_EQ(pair.readF(1, pair.thikCh), 0.0f);
}

// Every point of a sphere sees the whole sphere within its inward cone, and
// every ball through it and another point of the sphere is the sphere itself.
TEST(PointCloudProcess, ThicknessOfASampledSphereIsItsRadius) {
  std::vector<Pt> pts;
  const int n = 3000;
  const float R = 10;
  for (int i = 0; i < n; i++) {
    float y = 1 - 2 * (i + 0.5f) / n, r = sqrtf(1 - y * y), a = i * 2.39996323f;
    float nx = r * cosf(a), nz = r * sinf(a);
    auto pack = [](float v) { return uint32_t(lrintf((v * 0.5f + 0.5f) * 255)); };
    pts.push_back({R * nx, R * y, R * nz, 0.3f, pack(nx) << 16 | pack(y) << 8 | pack(nz)});
  }
  PointCloud c;
  build_cloud(c, pts, false);
  c.computeThickness();
  for (int i = 0; i < n; i++) {
    float t = c.readF(i, c.thikCh);
    ASSERT_GT(t, 0.97f * R) << i;
    ASSERT_LT(t, 1.03f * R) << i;
  }
}

// Two points with no inward move (thickness 0) merge exactly when their
// centres are closer than 0.4 x the sum of their sizes.
TEST(PointCloudProcess, ReduceMergesOverlappingBalls) {
  struct Case {
    float distance;
    int points;
  };
  const Case cases[] = {{0.79f, 1}, {0.81f, 2}};  // sizes 1 and 1: limit 0.8
  for (const Case& k : cases) {
    PointCloud c;
    build_cloud(c, {{0, 0, 0, 1, UP, 0xFFFF0000, 0}, {k.distance, 0, 0, 1, DOWN, 0xFF000000, 0}}, true);
    PointCloud* r = c.reduce(0.5f);
    EXPECT_EQ(r->numPoints, k.points) << k.distance;
    if (k.points == 1) {
      EXPECT_FLOAT_EQ(getx(r->position(0)), k.distance / 2);
      // Red 255 and 0: 127.5 rounds to the even 128; the normals' z average to 0.
      EXPECT_EQ(r->readU(0, r->colrCh), 0xFF800000u);
      EXPECT_EQ(r->readU(0, r->normCh) & 0xFF, 0x80u);
    }
    delete r;
  }
}

TEST(PointCloudProcess, ReduceOfScatteredPointsMovesThemInward) {
  std::vector<Pt> pts;
  for (int i = 0; i < 5; i++) pts.push_back({float(i) * 10, 0, 0, 0.2f, UP, 0xFF000000u + uint32_t(i), 0.05f});
  PointCloud c;
  build_cloud(c, pts, true);
  c.nodes.resize(1);
  PointCloud::FloatParam& s = c.nodes[0].floatParams.push();
  s.name = "sparsity";
  s.value = 2;
  c.name = "scatter";
  PointCloud* r = c.reduce(0.5f);
  ASSERT_EQ(r->numPoints, 5);
  EXPECT_STREQ(r->name, "scatter");
  EXPECT_EQ(r->refCount, 1);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(r->sizeOf(i), 0.5f);
    EXPECT_EQ(r->readU(i, r->colrCh), 0xFF000000u + uint32_t(i));  // in source order
    // Moved by min(s / 2, thik) = 0.05 against the (not renormalised) normal.
    float nz = 255.0f / 255.0f * 2 - 1;
    EXPECT_EQ(getz(r->position(i)), 0 - 0.05f * nz);
  }
  delete r;
}

TEST(PointCloudProcess, ReduceGroupsFollowTheRepresentatives) {
  // Points 0 and 2 merge into 0, point 1 stays alone; output order 0, 1.
  PointCloud c;
  build_cloud(c, {{0, 0, 0, 1, UP, 0xFF000001}, {5, 0, 0, 1, UP, 0xFF000002}, {0.1f, 0, 0, 1, UP, 0xFF000003}}, true);
  PointCloud* r = c.reduce(0.1f);
  ASSERT_EQ(r->numPoints, 2);
  EXPECT_EQ(r->readU(1, r->colrCh), 0xFF000002u);
  EXPECT_FLOAT_EQ(getx(r->position(0)), 0.05f);
  delete r;
}

TEST(PointCloudProcess, ReduceCellKeysWrapWithoutFalseMerges) {
  // Radius 0.4, cells 3.2 wide: 2^20 cells apart share a key.
  float far = 3.2f * float(1 << 20);
  PointCloud c;
  build_cloud(c, {{0.1f, 0.1f, 0.1f, 1}, {far + 0.1f, 0.1f, 0.1f, 1}}, true);
  PointCloud* r = c.reduce(0.1f);
  EXPECT_EQ(r->numPoints, 2);
  delete r;
}

// Sizes of 0 give no grid: an unmerged copy. Sizes that are not finite
// give cells out of the integer range, which must neither loop nor overflow.
TEST(PointCloudProcess, ReduceOfDegenerateSizes) {
  const float inf = INFINITY;
  struct Case {
    std::vector<Pt> pts;
    float x;
    int points;
  };
  const Case cases[] = {
      {{{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}}, 0, 3},
      {{{0, 0, 0, inf}, {0, 0, 0, 1}, {1e30f, 0, 0, 1}}, 0.5f, -1},
      {{{0, 0, 0, NAN}, {5, 0, 0, 1}}, 0.5f, -1},
      {{{4e37f, 0, 0, -1e38f}, {0, 0, 0, 1}}, -2e38f, -1},  // a negative merge radius
  };
  for (const Case& k : cases) {
    PointCloud c;
    build_cloud(c, k.pts, true);
    PointCloud* r = c.reduce(k.x);
    if (k.points >= 0) { EXPECT_EQ(r->numPoints, k.points); }
    EXPECT_GE(r->numPoints, 1);
    EXPECT_LE(r->numPoints, c.numPoints);
    delete r;
  }
}

}  // namespace
