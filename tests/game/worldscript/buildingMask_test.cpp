// The building mask: the corners a placement writes, or null without a scheme.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "buildingMask.h"
#include "physfsScratch.h"
#include "schemeCache.h"

namespace {

class BuildingMask : public PhysfsScratch {
 protected:
  // The cached schemes are dropped before the base class tears down, so a "shed" loaded here
  // cannot reach a later test.
  void TearDown() override {
    free_building_schemes();
    PhysfsScratch::TearDown();
  }
};

TEST_F(BuildingMask, MarksThePlacedCornersOnly) {
  EXPECT_EQ(make_building_mask("nothing", 0, 0, 0), nullptr);
  BuildingScheme s;
  s.reset(0, 0, 3, 1);
  s.cells[0] = BuildingCell(1 << 3);
  s.cells[2] = BuildingCell(BUILDING_SELECTED);
  std::filesystem::create_directories(dir / "buildings");
  std::ofstream(dir / "buildings/shed.bld") << "";
  ASSERT_TRUE(s.save("buildings/shed.bld"));
  std::unique_ptr<BitMap> mask(make_building_mask("shed", 0, 0, 4));  // mirrored in x
  ASSERT_NE(mask, nullptr);
  // Cells 0 and 2 have corners at x = 0, 1 and 2, 3 over two rows, so 4 * 2 = 8. Mirroring turns x
  // into -x, which wraps to 0, 511, 510 and 509.
  EXPECT_EQ(mask->getArea(), 8);
  for (int x : {0, 511, 510, 509})
    for (int z : {0, 1}) EXPECT_TRUE(mask->cell(x, z)) << x << " " << z;
  EXPECT_FALSE(mask->cell(1, 0));
}

}  // namespace
