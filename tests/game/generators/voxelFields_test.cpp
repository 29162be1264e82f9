// Adding, intersecting and cutting fields into the voxel shape, the solid
// grid's layout, and the errors of bad sizes, bounds and indices.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "sdfCombiners.h"
#include "sdfPrimitives.h"
#include "sdfVec.h"
#include "testTable.h"
#include "voxelChecks.h"

namespace {

// Voxel i spans i * vs to (i + 1) * vs, also below zero: voxel -1 of size 0.1 has its centre at
// -0.05.
float centre_of(int i, float vs) { return (float(i) + 0.5f) * vs; }

TEST(VoxelFields, SphereMakesASurfaceAndASolidInside) {
  VoxelGrowth g(0.1f);
  g.addSphere(v4(0, 0, 0, 1), 1, nullptr);
  expect_consistent(g);
  ASSERT_GT(g.numPoints(), 1000);
  for (const VoxelPoint& p : g.points) {
    float cx = centre_of(p.x, 0.1f), cy = centre_of(p.y, 0.1f), cz = centre_of(p.z, 0.1f);
    // Half the diagonal of a 0.1 voxel is 0.05 * sqrt(3) = 0.0866, the farthest a surface passing
    // through the voxel can be from its centre.
    EXPECT_LE(std::fabs(std::sqrt(cx * cx + cy * cy + cz * cz) - 1), 0.0866f + 1e-5f);
    for (int k = 0; k < 6; k++) EXPECT_EQ(p.values()[k], 0);
    EXPECT_NEAR(length3f(p.normal), 1, 1e-5f);
  }
  for (int x = -12; x < 12; x++)
    for (int y = -12; y < 12; y++)
      for (int z = -12; z < 12; z++) {
        float cx = centre_of(x, 0.1f), cy = centre_of(y, 0.1f), cz = centre_of(z, 0.1f);
        float d = std::sqrt(cx * cx + cy * cy + cz * cz) - 1;
        // Deeper than half a diagonal, the whole voxel lies inside and must be solid. Between that
        // depth and the surface either answer is accepted, and a centre outside must not be solid.
        if (d < -0.0867f) { EXPECT_TRUE(g.occupancy.test(x, y, z)) << x << " " << y << " " << z; }
        if (d > 0) { EXPECT_FALSE(g.occupancy.test(x, y, z)); }
      }

  // Adding the same sphere again must change nothing: the offsets and values are compared exactly,
  // and only the normals may drift.
  DynArray<VoxelPoint> before = g.points;
  g.addSphere(v4(0, 0, 0, 1), 1, nullptr);
  expect_consistent(g);
  ASSERT_EQ(g.numPoints(), before.size());
  for (int i = 0; i < before.size(); i++) {
    EXPECT_EQ(lanes(g.points[i].offset), lanes(before[i].offset));
    EXPECT_EQ(memcmp(g.points[i].values(), before[i].values(), 6 * sizeof(float)), 0);
    EXPECT_NEAR(length3f(g.points[i].normal), 1, 1e-3f);  // the approximate reciprocal square root
  }
}

TEST(VoxelFields, CapsuleWithCoincidingEndsIsASphere) {
  VoxelGrowth sphere(0.25f), capsule(0.25f);
  sphere.addSphere(v4(0.3f, 0.1f, -0.2f, 1), 1.5f, nullptr);
  // With both ends equal the segment has zero length, so projecting onto it without a guard would
  // divide zero by zero and give NaN distances.
  capsule.addCapsule(v4(0.3f, 0.1f, -0.2f, 1), v4(0.3f, 0.1f, -0.2f, 1), 1.5f, nullptr);
  expect_consistent(capsule);
  ASSERT_EQ(capsule.numPoints(), sphere.numPoints());
  for (int i = 0; i < sphere.numPoints(); i++) {
    EXPECT_EQ(lanes(capsule.points[i].offset), lanes(sphere.points[i].offset));
    EXPECT_EQ(capsule.points[i].x, sphere.points[i].x);
  }
}

TEST(VoxelFields, CoveringCutRemovesAllAndIntersectionKeepsAll) {
  VoxelGrowth g(0.2f);
  g.addCapsule(v4(-1, 0, 0, 1), v4(1, 0.5f, 0, 1), 0.6f, nullptr);
  DynArray<VoxelPoint> before = g.points;
  // Radius 5 encloses the whole capsule, which reaches no farther than about 1.72 from the origin.
  SphereSDF* cover = new SphereSDF(v4(0, 0, 0, 1), 5);
  g.intersectSDF(cover, nullptr);
  expect_consistent(g);
  ASSERT_EQ(g.numPoints(), before.size());
  for (int i = 0; i < before.size(); i++) EXPECT_EQ(lanes(g.points[i].offset), lanes(before[i].offset));
  g.cutSDF(cover, nullptr);
  expect_consistent(g);
  EXPECT_EQ(g.numPoints(), 0);
  const OccupancyGrid& o = g.occupancy;
  // The grid need not shrink when emptied, but each byte must be cleared. The product is formed in
  // 64 bits so that it cannot overflow an int.
  for (int64_t i = 0; i < int64_t(o.size[0]) * o.size[1] * o.size[2]; i++) EXPECT_EQ(o.bits[i], 0) << i;
  // Neither operation keeps a reference, so the test still owns the only one and releases it.
  EXPECT_EQ(cover->refCount, 1);
  cover->delRef();
}

TEST(VoxelFields, CutExposesANewSurfaceInsideTheSolid) {
  VoxelGrowth g(0.1f);
  g.addSphere(v4(0, 0, 0, 1), 1, nullptr);
  int before = g.numPoints();
  // The ends lie well outside the sphere, so the cut goes right through it along y.
  g.cutCapsule(v4(0, -2, 0, 1), v4(0, 2, 0, 1), 0.3f, nullptr);
  expect_consistent(g);
  // A hole through the middle: points line it, none is left inside it.
  bool lined = false;
  for (const VoxelPoint& p : g.points) {
    float cx = centre_of(p.x, 0.1f), cz = centre_of(p.z, 0.1f);
    EXPECT_GE(std::sqrt(cx * cx + cz * cz), 0.3f - 0.0867f);
    // Near mid height the outer sphere is more than 0.8 from the axis, so a point within 0.4 of it
    // can only belong to the new wall.
    if (std::fabs(centre_of(p.y, 0.1f)) < 0.5f && std::sqrt(cx * cx + cz * cz) < 0.4f) lined = true;
  }
  EXPECT_TRUE(lined);
  EXPECT_NE(g.numPoints(), before);
  EXPECT_FALSE(g.occupancy.test(0, 0, 0));
}

TEST(VoxelFields, OppositeSurfacesCollapse) {
  // Surfaces at x = 1.02 (facing +x) and 1.08 (facing -x) share voxel 10 of
  // the row through the spheres' centres, whose normals are exactly opposite.
  VoxelGrowth g(0.1f);
  g.addSphere(v4(0, 0.05f, 0.05f, 1), 1.02f, nullptr);
  int k = g.findPoint(10, 0, 0);
  ASSERT_GE(k, 0);
  EXPECT_NEAR(lanes(g.points[k].normal)[0], 1, 1e-6f);
  // The second surface falls into voxel 10 with the opposite normal. The two cancel: the point
  // disappears and its voxel becomes solid, joining the two spheres.
  g.addSphere(v4(2.08f, 0.05f, 0.05f, 1), 1, nullptr);
  expect_consistent(g);
  EXPECT_EQ(g.findPoint(10, 0, 0), -1);
  EXPECT_TRUE(g.occupancy.test(10, 0, 0));
}

TEST(VoxelFields, PaintValuesOfAddedPoints) {
  VoxelGrowth g(0.5f);
  TestTable t;
  // The points hold 4 for this 2, whereas c3 is stored as given and the unset c0 stays 0.
  t.num("gdist", 2);
  t.num("c3", 0.25f);
  g.addSphere(v4(0, 0, 0, 1), 2, t.table);
  expect_consistent(g);
  for (const VoxelPoint& p : g.points) {
    EXPECT_EQ(p.gdist, 4);
    EXPECT_EQ(p.c3, 0.25f);
    EXPECT_EQ(p.c0, 0);
  }
}

TEST(VoxelFields, GridBytesAndBitsForNegativeVoxels) {
  OccupancyGrid o;
  EXPECT_FALSE(o.test(0, 0, 0));
  // Cells are two voxels wide and round down, so -3 falls in cell -2; division truncating towards
  // zero would give -1 and merge cells around the origin.
  o.set(-3, 2, -1, true);  // cell (-2, 1, -1), bit 1 << 2 | 0 << 1 | 1
  EXPECT_EQ(o.origin[0], -2);
  EXPECT_EQ(o.origin[1], 1);
  EXPECT_EQ(o.origin[2], -1);
  EXPECT_EQ(o.size[0] * o.size[1] * o.size[2], 1);
  EXPECT_EQ(o.bits[0], 1 << 5);
  o.set(1, 0, 0, true);  // cell (0, 0, 0): the grid becomes 3 x 2 x 2 from (-2, 0, -1)
  EXPECT_EQ(o.origin[1], 0);
  EXPECT_EQ(o.size[0], 3);
  EXPECT_EQ(o.size[1], 2);
  EXPECT_EQ(o.size[2], 2);
  // x runs fastest, then y, then z. Relative to the origin this cell is (0, 1, 0), so 0 + 3 * 1 =
  // 3; the cell of (1, 0, 0) is (2, 0, 1), so 2 + 3 * 2 * 1 = 8.
  EXPECT_EQ(o.byteIndex(-3, 2, -1), 3);
  EXPECT_EQ(o.bits[3], 1 << 5);
  EXPECT_EQ(o.byteIndex(1, 0, 0), 8);
  EXPECT_EQ(o.bits[8], 1 << 4);
  EXPECT_TRUE(o.test(-3, 2, -1));
  EXPECT_TRUE(o.test(1, 0, 0));
  // This voxel and (1, 1, 0) share a byte with a set voxel and differ only in their bit, while (5,
  // 0, 0) lies outside the grid and reads as empty.
  EXPECT_FALSE(o.test(-4, 2, -1));
  EXPECT_FALSE(o.test(1, 1, 0));
  EXPECT_FALSE(o.test(5, 0, 0));
  o.set(-3, 2, -1, false);
  EXPECT_FALSE(o.test(-3, 2, -1));
  EXPECT_EQ(o.bits[3], 0);
}

// The grid against a plain set of voxels while it grows towards every side,
// one side at a time and several at once: each growth moves the old rows.
TEST(VoxelFields, GridKeepsItsBitsWhileGrowingInEverySide) {
  const struct {
    int lo[3], hi[3];
  } ranges[] = {
      {{0, 0, 0}, {30, 1, 1}},   {{-30, 0, 0}, {1, 1, 1}},  {{0, -9, 0}, {2, 9, 2}},
      {{0, 0, -20}, {2, 2, 20}}, {{-12, -12, -12}, {12, 12, 12}},
  };
  for (const auto& r : ranges) {
    OccupancyGrid o;
    std::set<std::array<int, 3>> model;
    uint32_t seed = 7;
    auto draw = [&seed](int lo, int hi) {
      // A fixed seed makes a failure repeatable. The low 8 bits are dropped because in a generator
      // modulo a power of two they repeat after short periods.
      seed = seed * 1664525u + 1013904223u;
      return lo + int((seed >> 8) % uint32_t(hi - lo));
    };
    for (int k = 0; k < 400; k++) {
      std::array<int, 3> v = {draw(r.lo[0], r.hi[0]), draw(r.lo[1], r.hi[1]), draw(r.lo[2], r.hi[2])};
      // Every fifth step clears a voxel, which may never have been set or may lie outside the grid
      // so far.
      bool value = k % 5 != 4;
      o.set(v[0], v[1], v[2], value);
      if (value)
        model.insert(v);
      else
        model.erase(v);
    }
    // The margin of two voxels on each side catches bits that a growth moved out of the range.
    for (int x = r.lo[0] - 2; x < r.hi[0] + 2; x++)
      for (int y = r.lo[1] - 2; y < r.hi[1] + 2; y++)
        for (int z = r.lo[2] - 2; z < r.hi[2] + 2; z++)
          ASSERT_EQ(o.test(x, y, z), model.count({x, y, z}) > 0) << x << " " << y << " " << z;
  }
}

// Removals go in descending index order, each slot refilled from the end;
// an index queued twice goes once. Points are told apart by their x.
TEST(VoxelFields, RemovalsFillSlotsFromTheEnd) {
  const struct {
    std::vector<int> kill;
    std::vector<int> left;
  } cases[] = {
      {{1, 4, 1}, {0, 5, 2, 3}},   {{5, 0}, {4, 1, 2, 3}},    {{2, 2, 2}, {0, 1, 5, 3, 4}},
      {{3, 5, 4}, {0, 1, 2}},      {{0, 1, 2, 3, 4, 5, 3}, {}}, {{}, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    VoxelGrowth g(1);
    const float values[6] = {};
    for (int x = 0; x < 6; x++) g.addPoint(v4(0.5f, 0.5f, 0.5f, 0), v4(1, 0, 0, 0), x, 0, 0, values);
    for (int i : c.kill) g.killList.push(i);
    g.killPoints();
    std::vector<int> left;
    for (const VoxelPoint& p : g.points) left.push_back(p.x);
    EXPECT_EQ(left, c.left);
    // Also checks that the voxel map follows the moved points and that the kill list is emptied.
    expect_consistent(g);
  }
}

TEST(VoxelFields, KeysKeepTwentyBitsPerAxis) {
  EXPECT_EQ(voxelKey(1, 2, 3), (uint64_t(1) << 40) | (uint64_t(2) << 20) | 3);
  EXPECT_EQ(voxelKey(-1, 0, 0), uint64_t(0xFFFFF) << 40);
  // Coordinates 2^20 apart get the same key, so a shape must stay within that span for its keys to
  // be unique.
  EXPECT_EQ(voxelKey(1 << 20, 5, -1), voxelKey(0, 5, 0xFFFFF));
  EXPECT_EQ(voxelKey(-1, -1, -1) >> 60, 0u);
}

TEST(VoxelFields, GetPointCopiesWorldValues) {
  VoxelGrowth g(0.5f);
  float values[6] = {1, 2, 3, 4, 5, 6};
  g.addPoint(v4(0.25f, 0.5f, 1, 0.5f), v4(0, 1, 0, 0), -2, 1, 3, values);
  VoxelGrowthPoint* r = g.getPoint(0);
  // World position is voxel plus offset, times the voxel size: (-2 + 0.25) * 0.5 = -0.875, (1 +
  // 0.5) * 0.5 = 0.75 and (3 + 1) * 0.5 = 2.
  EXPECT_EQ(lanes(r->p), (std::array<float, 4>{-0.875f, 0.75f, 2, 1.5f}));
  EXPECT_EQ(lanes(r->n), (std::array<float, 4>{0, 1, 0, 0}));
  // Relies on the six paint values lying next to each other from gdist on, in the order addPoint
  // takes them.
  EXPECT_EQ(memcmp(&r->gdist, values, sizeof values), 0);
  EXPECT_TRUE(is_low_address(r));
  EXPECT_EQ(uintptr_t(r) % 16, 0u);
  // getPoint returns a record of its own, which the caller must free.
  dlfree(r);
}

using VoxelFieldsDeath = ::testing::Test;

TEST_F(VoxelFieldsDeath, BadInputIsAScriptError) {
  for (float vs : {0.0f, -1.0f, NAN, INFINITY})
    EXPECT_DEATH(VoxelGrowth g(vs), "Zell error: voxel size .* is not a finite positive number");
  VoxelGrowth g(0.1f);
  EXPECT_DEATH(g.getPoint(0), "Zell error: getPoint index 0 out of range \\(0 points\\)");
  // A radius of 1e6 at voxel size 0.1 spans 2e7 voxels, far beyond 2^20 = 1048576.
  EXPECT_DEATH(g.addSphere(v4(0, 0, 0, 1), 1e6f, nullptr), "Zell error: SDF bounds .* 2\\^20 voxels");
  EXPECT_DEATH(g.addSphere(v4(NAN, 0, 0, 1), 1, nullptr), "Zell error: SDF bounds");
  EXPECT_DEATH(g.addSDF(nullptr, nullptr), "Zell error: null instance");
  EXPECT_DEATH(g.cutSDF(nullptr, nullptr), "Zell error: null instance");
  PlaneSDF plane(v4(0, 1, 0, 0));
  EXPECT_DEATH(g.addSDF(&plane, nullptr), "PlaneSDF is unbounded");
  OccupancyGrid o;
  o.set(0, 0, 0, true);
  // The grid would reach from cell 0 to cells 2^24 and 2^10, hence 16777217 x 1025. In 32 bits
  // that product wraps to 16778241, which looks harmless, so the size has to be judged in a wider
  // type.
  EXPECT_DEATH(o.set(1 << 25, 1 << 11, 0, true), "Zell error: voxel grid of 16777217 x 1025 x 1 cells is too large");
  TestTable bad;
  bad.str("mode", "mul");
  EXPECT_DEATH(g.addSphere(v4(0, 0, 0, 1), 1, bad.table), "Zell error: invalid paint mode");
  TestTable wrong;
  wrong.str("c2", "red");
  EXPECT_DEATH(g.addSphere(v4(0, 0, 0, 1), 1, wrong.table), "Zell error: 'c2' must be a number");
}

}  // namespace
