// The Building component finds its scheme by name and derives its footprint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gen/gameobjComponents.h"
#include "physfsScratch.h"
#include "schemeCache.h"

namespace {

// Each test starts with one saved scheme, barn, which covers x 2 to 6 and z 3 to 4. The scheme
// cache outlives a test, so TearDown empties it.
class BuildingComponent : public PhysfsScratch {
 protected:
  void SetUp() override {
    PhysfsScratch::SetUp();
    std::filesystem::create_directories(dir / "buildings");
    BuildingScheme s;
    s.reset(2, 3, 4, 1);
    std::ofstream(dir / "buildings/barn.bld") << "";
    ASSERT_TRUE(s.save("buildings/barn.bld"));
  }
  void TearDown() override {
    free_building_schemes();
    PhysfsScratch::TearDown();
  }
};

void expect_box(__m128 v, float x0, float z0, float x1, float z1) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  EXPECT_EQ(f[0], x0);
  EXPECT_EQ(f[1], z0);
  EXPECT_EQ(f[2], x1);
  EXPECT_EQ(f[3], z1);
}

TEST_F(BuildingComponent, FootprintFollowsTheSpawnFlip) {
  struct Case {
    int flip;
    float x0, z0, x1, z1;
  };
  // Flip 4 negates x, flip 2 negates z, and flip 5 negates x and then swaps the axes: corner (2,
  // 3) becomes (-2, 3) and then (3, -2). The corners are not sorted again, so x0 may exceed x1.
  const Case cases[] = {{0, 2, 3, 6, 4}, {4, -2, 3, -6, 4}, {2, 2, -3, 6, -4}, {5, 3, -2, 4, -6}};
  for (const Case& c : cases) {
    BuildingFields b;
    b.spawnFlip = c.flip;
    b.schemeName = "barn";
    b.grabModel();
    ASSERT_NE(b.scheme, nullptr);
    expect_box(b.footprint, c.x0, c.z0, c.x1, c.z1);
  }
}

TEST_F(BuildingComponent, MissingSchemeIsLookedUpAgain) {
  BuildingFields b;
  b.schemeName = "silo";
  b.grabModel();
  EXPECT_EQ(b.scheme, nullptr);
  // Without a scheme the footprint is a box of one unit to each side.
  expect_box(b.footprint, -1, -1, 1, 1);
  // The failed lookup must not be remembered, or the file added here would never be found.
  std::filesystem::copy_file(dir / "buildings/barn.bld", dir / "buildings/silo.bld");
  b.grabModel();
  EXPECT_NE(b.scheme, nullptr);
  // A new name replaces a held scheme at once; without one it waits for grabModel.
  b.setScheme("barn");
  EXPECT_EQ(b.scheme, get_building_scheme("barn"));
  BuildingFields fresh;
  fresh.setScheme("barn");
  EXPECT_EQ(fresh.scheme, nullptr);
}

}  // namespace
