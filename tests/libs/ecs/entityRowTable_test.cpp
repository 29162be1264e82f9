/*
 * Tests the table that stores one class's entities as packed rows of a fixed byte size, and the
 * index word that locates a row. init() sets the row size before any row is added. Rows stay
 * contiguous: removal fills the gap with the last row and returns the id in that row's first word,
 * so that the caller can correct the moved entity's index.
 */
#include "ecs/qy_entityRowTable.h"

#include <gtest/gtest.h>

namespace {

using ::testing::ExitedWithCode;

void push_rows(EntityRowTable& t, std::initializer_list<uint32_t> ids) {
  for (uint32_t id : ids) {
    int r = t.add(8);
    // The second word is derived from the id, so a row that was moved only in part would be
    // noticed.
    t.row(r)[0] = id;
    t.row(r)[1] = id * 10;
  }
}

TEST(EntityIndex, PacksClassAndRowIntoOneWord) {
  EntityIndex i(5, 3);
  // The first value takes the low ten bits and the second the bits above: 5 + 3 * 1024 = 3077. In
  // the next check 0x7FF is cut to ten bits.
  EXPECT_EQ(i.word(), 5u | 3u << 10);
  EXPECT_EQ(EntityIndex(0x7FF, 1).c, 0x3FFu);
  EXPECT_EQ(EntityIndex().word(), 0u);
}

TEST(EntityRowTable, GrowsFromEightByDoubling) {
  EntityRowTable t;
  t.init(8);
  std::vector<int> caps;
  for (uint32_t i = 0; i < 17; i++) {
    push_rows(t, {i + 2});
    caps.push_back(t.cap);
  }
  EXPECT_EQ(caps[0], 8);
  EXPECT_EQ(caps[7], 8);
  EXPECT_EQ(caps[8], 16);
  EXPECT_EQ(caps[16], 32);
  EXPECT_EQ(t.row(16)[0], 18u);
}

TEST(EntityRowTable, RemoveMovesTheLastRowIntoTheGap) {
  // Removing row 0 of 2, 3, 4 moves 4 into its place. Removing the last row moves nothing and
  // returns 0.
  struct Case {
    int removed;
    uint32_t moved;
    std::vector<uint32_t> ids;
  } cases[] = {
      {0, 4, {4, 3}},
      {1, 4, {2, 4}},
      {2, 0, {2, 3}},
  };
  for (const Case& c : cases) {
    EntityRowTable t;
    t.init(8);
    push_rows(t, {2, 3, 4});
    EXPECT_EQ(t.remove(c.removed), c.moved);
    ASSERT_EQ(t.num, 2);
    EXPECT_EQ(t.cap, 8);
    for (int r = 0; r < 2; r++) {
      EXPECT_EQ(t.row(r)[0], c.ids[r]);
      EXPECT_EQ(t.row(r)[1], c.ids[r] * 10);
    }
  }
}

TEST(EntityRowTable, CopyHoldsExactlyTheRows) {
  EntityRowTable t;
  t.init(8);
  push_rows(t, {2, 3, 4, 5, 6, 7, 8, 9, 10});
  EntityRowTable copy(t);
  // The source has grown to 16, but the copy is allocated for its 9 rows, 9 * 8 = 72 bytes.
  EXPECT_EQ(copy.cap, 9);
  EXPECT_EQ(copy.num, 9);
  EXPECT_EQ(copy.rowSize, 8);
  EXPECT_NE(copy.data, t.data);
  EXPECT_EQ(memcmp(copy.data, t.data, 72), 0);

  EntityRowTable bare;
  bare.init(12);
  EntityRowTable bareCopy(bare);
  // With no rows there is nothing to allocate, yet the row size must carry over.
  EXPECT_EQ(bareCopy.data, nullptr);
  EXPECT_EQ(bareCopy.rowSize, 12);
  EXPECT_EQ(bareCopy.num, 0);
  EXPECT_EQ(bareCopy.cap, 0);
}

TEST(EntityRowTable, ResizeForLoadSetsCountAndCapacity) {
  EntityRowTable t;
  t.init(4);
  t.resizeForLoad(5);
  EXPECT_EQ(t.num, 5);
  EXPECT_EQ(t.cap, 5);
  t.resizeForLoad(0);
  EXPECT_EQ(t.num, 0);
}

TEST(EntityRowTableDeath, LimitsAreFatal) {
  // 0x400000 is 2^22, one more than fits in the 22 bits the index word has above its low ten.
  EXPECT_EXIT(
      {
        EntityRowTable t;
        t.init(4);
        t.resizeForLoad(0x400000);
      },
      ExitedWithCode(100), "Too many entities per class \\(4194304\\)");
  EXPECT_EXIT(
      {
        EntityRowTable t;
        t.init(4);
        t.remove(0);
      },
      ExitedWithCode(100), "failed ASSERT\\(index<num\\)");
}

}  // namespace
