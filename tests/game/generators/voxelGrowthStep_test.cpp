// Growth steps on hand-placed points, followed voxel by voxel, and grow.
#include <gtest/gtest.h>

#include <cmath>

#include "generatorDoubles.h"
#include "sdfVec.h"
#include "voxelChecks.h"

namespace {

using Lanes = std::array<float, 4>;

int add(VoxelGrowth& g, int x, int y, int z, Lanes offset, Lanes normal, float gdist) {
  float values[6] = {gdist, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  return g.addPoint(_mm_loadu_ps(offset.data()), _mm_loadu_ps(normal.data()), x, y, z, values);
}

// A missing point fails the test but yields point 0, so the remaining checks still run. The
// reference points into g.points; look the point up again after a growth step.
const VoxelPoint& at(const VoxelGrowth& g, int x, int y, int z) {
  int i = g.findPoint(x, y, z);
  EXPECT_GE(i, 0) << x << " " << y << " " << z;
  return g.points[i < 0 ? 0 : i];
}

void expect_growth_lanes(__m128 v, Lanes want) {
  Lanes got = lanes(v);
  for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], want[i], 1e-6f) << "lane " << i;
}

// The point starts at x = 0.5 with 2.5 voxels to go, so three steps take it to x = 3.0, the far
// face of voxel 2.
TEST(VoxelGrowthStep, SinglePointStepByStep) {
  VoxelGrowth g(1);
  add(g, 0, 0, 0, {0.5f, 0.5f, 0.5f, 0}, {1, 0, 0, 0}, 2.5f);
  EXPECT_FALSE(g.growthStep());
  expect_consistent(g);
  EXPECT_TRUE(g.occupancy.test(0, 0, 0));
  EXPECT_EQ(g.numPoints(), 6);
  // One step carries the point a whole voxel, from x = 0.5 to 1.5, and takes 1 off its gdist.
  const VoxelPoint& front = at(g, 1, 0, 0);
  expect_growth_lanes(front.offset, {0.5f, 0.5f, 0.5f, 0});
  EXPECT_FLOAT_EQ(front.gdist, 1.5f);
  EXPECT_FLOAT_EQ(front.c4, 0.5f);
  // The normal matches the old one plus the face's direction, (1, 0, 0) + (-1, 0, 0), which leaves
  // zero.
  const VoxelPoint& back = at(g, -1, 0, 0);
  expect_growth_lanes(back.normal, {0, 0, 0, 0});
  expect_growth_lanes(back.offset, {1, 0.5f, 0.5f, 0});
  EXPECT_FLOAT_EQ(back.gdist, 1.5f);
  // The exit point (1, 0.5, 0.5) is sqrt(0.5) from the centre of each side face, and that distance
  // comes off 2.5.
  const float s = std::sqrt(0.5f), side = 2.5f - std::sqrt(0.5f);
  const struct {
    int x, y, z;
    Lanes offset, normal;
  } sides[] = {
      {0, -1, 0, {0.5f, 1, 0.5f, 0}, {s, -s, 0, 0}},
      {0, 1, 0, {0.5f, 0, 0.5f, 0}, {s, s, 0, 0}},
      {0, 0, -1, {0.5f, 0.5f, 1, 0}, {s, 0, -s, 0}},
      {0, 0, 1, {0.5f, 0.5f, 0, 0}, {s, 0, s, 0}},
  };
  for (const auto& c : sides) {
    SCOPED_TRACE(c.y * 10 + c.z);
    const VoxelPoint& p = at(g, c.x, c.y, c.z);
    expect_growth_lanes(p.offset, c.offset);
    expect_growth_lanes(p.normal, c.normal);
    EXPECT_NEAR(p.gdist, side, 1e-6f);
    EXPECT_FLOAT_EQ(p.c0, 0.1f);
  }
  EXPECT_FALSE(g.growthStep());
  expect_consistent(g);
  EXPECT_FALSE(g.growthStep());
  expect_consistent(g);
  const VoxelPoint& last = at(g, 2, 0, 0);
  expect_growth_lanes(last.offset, {1, 0.5f, 0.5f, 0});
  EXPECT_EQ(last.gdist, 0);
  EXPECT_TRUE(g.occupancy.test(1, 0, 0));
}

TEST(VoxelGrowthStep, SolidNextVoxelStopsThePoint) {
  VoxelGrowth g(1);
  g.occupancy.set(1, 0, 0, true);
  add(g, 0, 0, 0, {0.5f, 0.5f, 0.5f, 0}, {1, 0, 0, 0}, 1);
  EXPECT_FALSE(g.growthStep());
  expect_consistent(g);
  EXPECT_TRUE(g.occupancy.test(0, 0, 0));
  EXPECT_EQ(g.findPoint(0, 0, 0), -1);
  EXPECT_EQ(g.findPoint(1, 0, 0), -1);
  EXPECT_EQ(g.numPoints(), 5);  // every free face of the voxel left behind
  EXPECT_FLOAT_EQ(at(g, -1, 0, 0).gdist, 0);  // 1 - the way back to the far face
}

TEST(VoxelGrowthStep, EndingOnTheFaceStaysInTheVoxel) {
  VoxelGrowth g(1);
  // 0.5 + 0.5 lands exactly on the face, which still counts as offset 1 of the voxel being left,
  // so the point keeps x = 3.
  add(g, 3, 0, 0, {0.5f, 0.5f, 0.5f, 0}, {1, 0, 0, 0}, 0.5f);
  EXPECT_FALSE(g.growthStep());
  expect_consistent(g);
  ASSERT_EQ(g.numPoints(), 1);
  expect_growth_lanes(g.points[0].offset, {1, 0.5f, 0.5f, 0});
  EXPECT_EQ(g.points[0].x, 3);
  EXPECT_EQ(g.points[0].gdist, 0);
  EXPECT_TRUE(g.growthStep());  // nothing left to grow
}

TEST(VoxelGrowthStep, OppositeFrontsCancel) {
  VoxelGrowth g(1);
  add(g, 0, 0, 0, {0.5f, 0.5f, 0.5f, 0}, {1, 0, 0, 0}, 1);
  add(g, 2, 0, 0, {0.5f, 0.5f, 0.5f, 0}, {-1, 0, 0, 0}, 1);
  // Both fronts reach voxel 1 with opposite normals, whose sum has no direction, so the voxel
  // turns solid and keeps no point.
  g.growthStep();
  expect_consistent(g);
  for (int x = 0; x < 3; x++) {
    EXPECT_TRUE(g.occupancy.test(x, 0, 0)) << x;
    EXPECT_EQ(g.findPoint(x, 0, 0), -1) << x;
  }
}

TEST(VoxelGrowthStep, MeetingFrontsMerge) {
  VoxelGrowth g(1);
  // The met point comes first, so the merge's growth waits for the next step.
  int k = add(g, 1, 0, 0, {0.5f, 0.5f, 0.5f, 0}, {0, 1, 0, 0}, 0);
  // The other point has c0 = 0.1 from add, so the merge gives (0.1 + 0.5) / 2 = 0.3.
  g.points[k].c0 = 0.5f;
  add(g, 0, 0, 0, {0.5f, 0.5f, 0.5f, 0}, {1, 0, 0, 0}, 1);
  g.growthStep();
  expect_consistent(g);
  const VoxelPoint& m = at(g, 1, 0, 0);
  // The moving point enters at x offset 0 and the met one lies at 0.5, hence the mean 0.25.
  expect_growth_lanes(m.offset, {0.25f, 0.5f, 0.5f, 0});
  EXPECT_NEAR(lanes(m.normal)[0], std::sqrt(0.5f), 1e-3f);
  EXPECT_FLOAT_EQ(m.gdist, 0.25f);  // (0.5 left at the crossing + 0) / 2
  EXPECT_FLOAT_EQ(m.c0, 0.3f);
}

TEST(VoxelGrowthStep, GrowRunsItsSteps) {
  auto shape = [] {
    auto* g = new VoxelGrowth(0.25f);
    g->addSphere(v4(0, 0, 0, 1), 1, nullptr);
    // addSphere leaves gdist at 0, so it is set by hand; otherwise no point would move.
    for (VoxelPoint& p : g->points) p.gdist = 3;
    return g;
  };
  std::unique_ptr<VoxelGrowth> a(shape()), b(shape()), c(shape());
  // A distance of 0 still runs one step, so a must match b after a single growthStep.
  EXPECT_FALSE(a->grow(0, 0));
  b->growthStep();
  ASSERT_EQ(a->numPoints(), b->numPoints());
  for (int i = 0; i < a->numPoints(); i++) EXPECT_EQ(lanes(a->points[i].offset), lanes(b->points[i].offset));
  // 0.5 / 0.25 = two steps, each followed by smoothing.
  EXPECT_FALSE(c->grow(0.5f, 0.5f));
  // b is already one step in, so these calls complete the sequence step, smooth, step, smooth that
  // c's grow should have run.
  b->smoothNormals(0.5f);
  b->growthStep();
  b->smoothNormals(0.5f);
  ASSERT_EQ(c->numPoints(), b->numPoints());
  for (int i = 0; i < c->numPoints(); i++) EXPECT_EQ(lanes(c->points[i].normal), lanes(b->points[i].normal));
  expect_consistent(*c);
}

TEST(VoxelGrowthStep, GrowUntilDoneShowsProgress) {
  VoxelGrowth idle(0.5f);
  idle.addSphere(v4(0, 0, 0, 1), 2, nullptr);
  int before = idle.numPoints();
  progress_calls.clear();
  // A negative distance grows until no gdist is left. Here there was none from the start, so only
  // the opening call with 0 is recorded.
  EXPECT_TRUE(idle.grow(-1, 0));
  EXPECT_EQ(idle.numPoints(), before);
  ASSERT_EQ(progress_calls.size(), 1u);
  EXPECT_EQ(progress_calls[0], std::make_pair(std::string("growing monsters"), 0.0f));

  VoxelGrowth g(0.5f);
  g.addSphere(v4(0, 0, 0, 1), 2, nullptr);
  for (VoxelPoint& p : g.points) p.gdist = 2.5f;
  progress_calls.clear();
  EXPECT_TRUE(g.grow(-1, 0.3f));
  expect_consistent(g);
  EXPECT_EQ(g.maxGdist(), 0);
  ASSERT_GE(progress_calls.size(), 3u);
  for (size_t i = 1; i < progress_calls.size(); i++) {
    EXPECT_GE(progress_calls[i].second, progress_calls[i - 1].second);
    EXPECT_LE(progress_calls[i].second, 1.0f);
  }
  // The shape grew by about 2.5 voxels (1.25 world units) along its normals.
  float far = 0;
  for (const VoxelPoint& p : g.points) far = std::fmax(far, length3f(g.worldPosition(p) - _mm_setr_ps(0, 0, 0, 1)));
  // 2 + 2.5 * 0.5 = 3.25, give or take one voxel of 0.5.
  EXPECT_NEAR(far, 3.25f, 0.5f);
}

}  // namespace
