// The voxel shape's invariants, checked after every operation in the tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "voxelGrowth.h"

inline void expect_consistent(const VoxelGrowth& g) {
  EXPECT_TRUE(g.killList.empty());
  EXPECT_TRUE(g.collapsed.empty());
  ASSERT_EQ(g.voxelMap.size(), size_t(g.points.size()));  // so no two points share a voxel
  for (int i = 0; i < g.points.size(); i++) {
    const VoxelPoint& p = g.points[i];
    ASSERT_EQ(g.findPoint(p.x, p.y, p.z), i) << "point " << i;
    ASSERT_FALSE(g.occupancy.test(p.x, p.y, p.z)) << "point " << i << " in a solid voxel";
  }
}
