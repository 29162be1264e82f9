// Editing a scheme keeps cells and corners at their world positions while the
// rectangle grows and shrinks around them.
#include <gtest/gtest.h>

#include "schemeTables.h"

namespace {

// A 2 x 2 scheme at (5, 7) whose cell and corner values name their position.
BuildingScheme numbered() {
  BuildingScheme s;
  s.reset(5, 7, 2, 2);
  for (int i = 0; i < 4; i++) s.cells[i] = BuildingCell(uint32_t(i + 1) << 3);
  for (int i = 0; i < 9; i++) s.heights[i] = float(i) + 0.5f;
  return s;
}

TEST(SchemeEdit, FreshSchemeHasOneCorner) {
  BuildingScheme s;
  EXPECT_EQ(s.heights.size(), 1);
  EXPECT_EQ(s.cells.size(), 0);
  EXPECT_EQ(s.getCell(0, 0).raw, 0u);
}

TEST(SchemeEdit, SetCellBeforeTheOriginShiftsTheOldData) {
  BuildingScheme s = numbered(), before = numbered();
  s.setCell(4, 7, BuildingCell(0x99 << 3));
  EXPECT_EQ(s.x, 4);
  EXPECT_EQ(s.w, 3);
  EXPECT_EQ(s.h, 2);
  EXPECT_EQ(s.getCell(4, 7).raw, uint32_t(0x99 << 3));
  EXPECT_EQ(s.getCell(4, 8).raw, 0u);
  for (int cz = 7; cz < 9; cz++)
    for (int cx = 5; cx < 7; cx++) EXPECT_EQ(s.getCell(cx, cz).raw, before.getCell(cx, cz).raw);
  for (int cz = 7; cz <= 9; cz++)
    for (int cx = 5; cx <= 7; cx++) EXPECT_EQ(s.getHeight(cx, cz), before.getHeight(cx, cz));
  EXPECT_EQ(s.getHeight(4, 7), 0.0f);
}

TEST(SchemeEdit, SetHeightOnTheFarCornerDoesNotGrow) {
  BuildingScheme s = numbered();
  s.setHeight(7, 9, 42.0f);
  EXPECT_EQ(s.w, 2);
  EXPECT_EQ(s.h, 2);
  EXPECT_EQ(s.heights[8], 42.0f);
  s.setHeight(8, 9, 1.0f);
  EXPECT_EQ(s.w, 3);
  EXPECT_EQ(s.getHeight(8, 9), 1.0f);
  EXPECT_EQ(s.getHeight(7, 9), 42.0f);
}

TEST(SchemeEdit, ResizeIgnoresTheSameAndNegativeRectangles) {
  const int rects[][4] = {{5, 7, 7, 9}, {5, 7, 4, 9}, {5, 7, 7, 6}};
  for (const auto& r : rects) {
    BuildingScheme s = numbered();
    s.resize(r[0], r[1], r[2], r[3]);
    expect_same_scheme(s, numbered());
  }
}

TEST(SchemeEdit, ResizeKeepsTheOverlap) {
  BuildingScheme s = numbered();
  s.resize(6, 6, 9, 8);
  EXPECT_EQ(s.w, 3);
  EXPECT_EQ(s.h, 2);
  EXPECT_EQ(s.getCell(6, 7).raw, numbered().getCell(6, 7).raw);
  EXPECT_EQ(s.getCell(6, 6).raw, 0u);
  EXPECT_EQ(s.getHeight(7, 8), numbered().getHeight(7, 8));
  EXPECT_EQ(s.getHeight(6, 6), 0.0f);
}

TEST(SchemeEdit, TrimShrinksToTheUsedCells) {
  struct Case {
    const char* what;
    uint32_t word;
  };
  const Case cases[] = {{"tile", 3 << 3}, {"flag byte only", 0x80000000u}, {"selected", BUILDING_SELECTED}};
  for (const Case& c : cases) {
    BuildingScheme s;
    s.reset(0, 0, 4, 3);
    s.cells[1 * 4 + 2] = BuildingCell(c.word);
    s.heights[1 * 5 + 2] = 3.0f;
    s.trim();
    EXPECT_EQ(s.x, 2) << c.what;
    EXPECT_EQ(s.z, 1) << c.what;
    EXPECT_EQ(s.w, 1) << c.what;
    EXPECT_EQ(s.h, 1) << c.what;
    EXPECT_EQ(s.cells[0].raw, c.word) << c.what;
    EXPECT_EQ(s.heights[0], 3.0f) << c.what;
  }
}

// Nothing used, whatever the rectangle: trimmed once and again, the scheme is
// the new, empty one. The empty 0 x 0 scheme grew to 2 x 2 at (-1, -1) and
// shrank back on the next trim, so each save of it wrote other bytes.
TEST(SchemeEdit, TrimWithoutUsedCellsGivesTheEmptyScheme) {
  struct Case {
    const char* what;
    int x, z, w, h;
  };
  const Case cases[] = {{"new", 0, 0, 0, 0},           {"0 x 0 elsewhere", 4, -2, 0, 0}, {"1 x 0", 3, 3, 1, 0},
                        {"2 x 2 around the origin", -1, -1, 2, 2}, {"3 x 3, textures and a height", 0, 0, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildingScheme s;
    s.reset(c.x, c.z, c.w, c.h);
    if (!s.cells.empty()) s.cells[s.cells.size() / 2] = BuildingCell(0x1FC00);  // textures without a tile
    s.heights[s.heights.size() / 2] = 1.5f;
    for (int pass = 0; pass < 2; pass++) {
      s.trim();
      expect_same_scheme(s, BuildingScheme());
    }
  }
}

}  // namespace
