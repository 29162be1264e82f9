// Placement marks: rectangle, circle and water selections with their set and
// test operations, argument order, wrapping and oversized selections.
#include "hmMarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "terrainBlock.h"

using namespace HeightmapData;

namespace {

class Marks : public ::testing::Test {
 protected:
  TerrainBlock block;
  // Turns each index back into (x, z), so expected cells can be written as coordinates. A cell
  // counts when it has at least one of the given bits.
  std::set<std::pair<int, int>> marked(unsigned bit) {
    std::set<std::pair<int, int>> cells;
    for (int i = 0; i < HMAP_CELLS; i++)
      if (surface[i].marks() & bit) cells.insert({i & 511, i >> 9});
    return cells;
  }
};

TEST_F(Marks, CircleSelections) {
  using Cells = std::set<std::pair<int, int>>;
  // The centre is rounded to a cell first, then cells strictly nearer than r are taken. Radius 1.0
  // gives the centre alone, 1.5 also takes the diagonals at 1.414, and 2.0 still leaves out the
  // cells at exactly 2.
  struct Case {
    float x, z, r;
    Cells cells;
  } cases[] = {
      {10.4f, 20.6f, 0.8f, {{10, 21}}},
      {10.5f, 20.5f, 1.0f, {{10, 20}}},  // ties to even
      {10, 20, 1.2f, {{10, 20}, {9, 20}, {11, 20}, {10, 19}, {10, 21}}},
      {10, 20, 1.5f, {{9, 19}, {10, 19}, {11, 19}, {9, 20}, {10, 20}, {11, 20}, {9, 21}, {10, 21}, {11, 21}}},
      {0, 0, 1.2f, {{0, 0}, {511, 0}, {1, 0}, {0, 511}, {0, 1}}},
      {10, 20, 2.0f, {{10, 20}, {9, 20}, {11, 20}, {10, 19}, {10, 21}, {9, 19}, {11, 19}, {9, 21}, {11, 21}}},
      {10, 20, NAN, {}},
  };
  for (const Case& c : cases) {
    reset();
    mark_circle(c.x, c.z, c.r, MARK_OBJ, MARK_OBJ);
    EXPECT_EQ(marked(MARK_OBJ), c.cells) << c.x << "," << c.z << " r " << c.r;
    if (!c.cells.empty()) {
      EXPECT_TRUE(test_circle_mark(c.x, c.z, c.r, MARK_OBJ, MARK_OBJ));
      // In these cases 0.6 more radius reaches at least one unmarked cell, for example the
      // diagonals when 1.2 becomes 1.8, so the test must fail.
      EXPECT_FALSE(test_circle_mark(c.x, c.z, c.r + 0.6f, MARK_OBJ, MARK_OBJ));
    }
  }
  reset();
  mark_circle(100, 100, 1e9f, MARK_WATER, MARK_WATER);  // bounded work, the whole world
  EXPECT_EQ(marked(MARK_WATER).size(), size_t(HMAP_CELLS));
}

TEST_F(Marks, SetAndTestTakeTheirArgumentsInOpposingOrder) {
  surface[hmap_index(5, 5)].setMarks(MARK_OBJ | 0x30);
  // Bits in the mask take the value's state: MARK_HOUSE is set and MARK_OBJ cleared. 0x30 lies
  // outside the mask and survives.
  mark_rect(5, 5, 5, 5, MARK_HOUSE, MARK_HOUSE | MARK_OBJ);  // (value, mask)
  EXPECT_EQ(surface[hmap_index(5, 5)].marks(), MARK_HOUSE | 0x30u);
  EXPECT_TRUE(test_rect_mark(5, 5, 5, 5, MARK_PLACEMENT, MARK_HOUSE));  // (mask, value)
  // A value of 0 asks that the masked bit be absent, which fails while the house mark is set.
  EXPECT_FALSE(test_rect_mark(5, 5, 5, 5, MARK_HOUSE, 0));
  mark_rect(5, 5, 5, 5, 0, MARK_HOUSE);
  EXPECT_EQ(surface[hmap_index(5, 5)].marks(), 0x30u);
}

TEST_F(Marks, RectanglesWrapAndEmptyOnesPass) {
  // Both ends are inclusive, so 510 to 513 covers four columns: 510, 511, 0 and 1.
  mark_rect(510, 3, 513, 4, MARK_PLACE, MARK_PLACE);
  std::set<std::pair<int, int>> expect = {{510, 3}, {511, 3}, {0, 3}, {1, 3}, {510, 4}, {511, 4}, {0, 4}, {1, 4}};
  EXPECT_EQ(marked(MARK_PLACE), expect);
  // The cells around (10, 10) are unmarked, so this passes only because an empty rectangle has no
  // cell to disagree.
  EXPECT_TRUE(test_rect_mark(10, 10, 9, 12, MARK_PLACE, MARK_PLACE));  // x1 < x0
  EXPECT_TRUE(test_rect_mark(10, 10, 12, 9, MARK_PLACE, MARK_PLACE));
  EXPECT_TRUE(test_rect_mark(-2, 3, 1, 4, MARK_PLACE, MARK_PLACE));
  EXPECT_FALSE(test_rect_mark(-2, 3, 2, 4, MARK_PLACE, MARK_PLACE));
  reset();
  // The width is about 4,000,000,000, more than a 32-bit int can hold, yet the whole grid must
  // still be marked.
  mark_rect(-2000000000, -2000000000, 2000000000, 2000000000, MARK_OBJ, MARK_OBJ);
  EXPECT_EQ(marked(MARK_OBJ).size(), size_t(HMAP_CELLS));
}

TEST_F(Marks, WaterLevelMarksWaterOnly) {
  water_cell(hmap_index(1, 1)).setDepth(1);
  water_cell(hmap_index(2, 1)).setDepth(-500);
  water_cell(hmap_index(3, 1)).setDepth(4096);
  // A single unit of water, 1/8192, is above level 0, while lava is below it.
  mark_water(0, MARK_WATER, MARK_WATER);
  EXPECT_EQ(marked(MARK_WATER), (std::set<std::pair<int, int>>{{1, 1}, {3, 1}}));
  reset();
  water_cell(hmap_index(3, 1)).setDepth(4096);
  water_cell(hmap_index(4, 1)).setDepth(4097);
  // Level 0.5 is 4096 units and the comparison is strict: 4096 stays unmarked and 4097 is marked.
  mark_water(0.5f, MARK_WATER, MARK_WATER);
  EXPECT_EQ(marked(MARK_WATER), (std::set<std::pair<int, int>>{{4, 1}}));
}

}  // namespace
