// Placement: where mirrored and swapped cells and corners land, how their
// orientations compose, and which cells and corners are visited at all.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "schemeTables.h"

namespace {

struct Placed {
  std::vector<std::tuple<int, int, uint32_t>> cells;
  std::vector<std::tuple<int, int, float>> corners;
};

// Records the callbacks in the order apply makes them, so that tests can compare whole lists.
Placed place(const BuildingScheme& s, int x, int z, int orient, float dy) {
  Placed p;
  s.apply(x, z, orient, dy, [&](int cx, int cz, BuildingCell c) { p.cells.emplace_back(cx, cz, c.raw); },
          [&](int cx, int cz, float h) { p.corners.emplace_back(cx, cz, h); });
  return p;
}

TEST(SchemePlacement, FlipTableComposesOrientations) {
  // Every row is a permutation, 0 is neutral, and each code undoes itself
  // except the two rotations, which undo each other.
  for (int r = 0; r < 8; r++) {
    int seen = 0;
    for (int c = 0; c < 8; c++) seen |= 1 << tile_flip_matrix[r][c];
    EXPECT_EQ(seen, 255);
    EXPECT_EQ(tile_flip_matrix[r][0], r);
    EXPECT_EQ(tile_flip_matrix[0][r], r);
  }
  EXPECT_EQ(tile_flip_matrix[5][3], 0);
  EXPECT_EQ(tile_flip_matrix[3][5], 0);
  EXPECT_EQ(tile_flip_matrix[4][4], 0);
  // Codes 1 and 2 each undo themselves, so the reverse order gives the opposite turn, 3. This line
  // therefore fixes which index is the row and which the column.
  EXPECT_EQ(tile_flip_matrix[1][2], 5);
}

TEST(SchemePlacement, MirroredCellKeepsItsCorners) {
  BuildingScheme s;
  s.setCell(0, 0, BuildingCell(1 << 3));
  s.setHeight(0, 0, 1.0f);
  s.setHeight(1, 0, 2.0f);
  Placed p = place(s, 0, 0, 4, 0.0f);
  ASSERT_EQ(p.cells.size(), 1u);
  // Orientation 4 mirrors x. Corner columns 0 and 1 go to 0 and -1, and the cell between them is
  // named by its lower corner, hence -1 and not 0. Each height must stay with its own corner.
  EXPECT_EQ(p.cells[0], std::make_tuple(-1, 0, uint32_t(1 << 3 | 4)));
  using C = std::tuple<int, int, float>;
  EXPECT_EQ(p.corners, (std::vector<C>{{0, 0, 1.0f}, {-1, 0, 2.0f}, {0, 1, 0.0f}, {-1, 1, 0.0f}}));
}

TEST(SchemePlacement, QuarterTurnMakesTwoByOneStandUp) {
  BuildingScheme s;
  s.reset(0, 0, 2, 1);
  s.cells[0] = BuildingCell(1 << 3 | 0);
  s.cells[1] = BuildingCell(2 << 3 | 4);
  for (int i = 0; i < 6; i++) s.heights[i] = float(i);
  Placed p = place(s, 10, 10, 5, 0.5f);
  using W = std::tuple<int, int, uint32_t>;
  // The cell in column col lands at z - col - 1, which is 9 and 8 for a scheme placed at 10. The
  // cell's own orientation picks the row of the flip table and the placement's picks the column.
  EXPECT_EQ(p.cells, (std::vector<W>{{10, 9, 1 << 3 | tile_flip_matrix[0][5]}, {10, 8, 2 << 3 | tile_flip_matrix[4][5]}}));
  ASSERT_EQ(p.corners.size(), 6u);
  for (auto [cx, cz, h] : p.corners) {
    EXPECT_TRUE(cx == 10 || cx == 11);
    EXPECT_TRUE(cz >= 8 && cz <= 10);
  }
  // Corner (2, 1) of the scheme (height 5) lands at x + row, z - col.
  EXPECT_EQ(p.corners.back(), std::make_tuple(11, 8, 5.5f));
}

TEST(SchemePlacement, VisitsPlacedCellsAndTheirCornersOnly) {
  struct Case {
    const char* what;
    uint32_t word;
    size_t cells, corners;
  };
  const Case cases[] = {
      {"selected without a tile", BUILDING_SELECTED, 1, 4},
      {"tile", 7 << 3, 1, 4},
      {"textures and other flags only", 0x3FC00 | 0x80000000u, 0, 0},
  };
  for (const Case& c : cases) {
    BuildingScheme s;
    s.reset(3, 4, 3, 3);
    // Cell 4 is the middle of the 3 x 3 scheme, column 1 and row 1. The scheme's own origin (3, 4)
    // is added to the placement at (0, 0), so the cell appears at (4, 5). Just four of the sixteen
    // corners belong to it.
    s.cells[4] = BuildingCell(c.word);
    Placed p = place(s, 0, 0, 0, 0.0f);
    EXPECT_EQ(p.cells.size(), c.cells) << c.what;
    EXPECT_EQ(p.corners.size(), c.corners) << c.what;
    if (c.cells) {
      EXPECT_EQ(p.cells[0], std::make_tuple(4, 5, c.word)) << c.what;
    }
  }
  Placed empty = place(BuildingScheme(), 5, 5, 3, 1.0f);
  EXPECT_TRUE(empty.cells.empty());
  EXPECT_TRUE(empty.corners.empty());
}

}  // namespace
