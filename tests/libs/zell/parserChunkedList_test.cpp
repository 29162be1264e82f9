/*
 * Tests a list that stores its elements in pool-allocated chunks of 32: counts and iteration order
 * around the chunk edges, exceptions for indexes outside the range, and copying on append.
 */
#include "zell/parserChunkedList.h"

#include <gtest/gtest.h>

namespace {

struct Record {
  int32_t index;
  const char* name;
};

TEST(ParserChunkedList, ChunkBoundaries) {
  for (int n : {0, 1, 31, 32, 33, 64, 65}) {
    ZellPool pool;
    ParserChunkedList<Record> l(&pool);
    for (int i = 0; i < n; i++) {
      Record& r = l.append({i, "r"});
      EXPECT_EQ(r.index, i);
    }
    EXPECT_EQ(l.count(), n);
    // A full chunk counts 32, not 0: for n = 32, 31 % 32 + 1 is 32, and for n = 33 it is 1.
    EXPECT_EQ(l.lastCount, n ? (n - 1) % 32 + 1 : 0) << n;
    int i = 0;
    for (const Record& r : l) EXPECT_EQ(r.index, i++) << n;
    EXPECT_EQ(i, n);
    for (int k = 0; k < n; k++) EXPECT_EQ(l.at(k).index, k);
    EXPECT_THROW(l.at(n), std::out_of_range);
    EXPECT_THROW(l.at(-1), std::out_of_range);
  }
}

TEST(ParserChunkedList, OutOfRangeText) {
  ZellPool pool;
  ParserChunkedList<int> l(&pool);
  l.append(1);
  try {
    l.at(1);
    ADD_FAILURE();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "out of bounds index in ParserChunkedList");
  }
}

TEST(ParserChunkedList, ElementsAreCopies) {
  ZellPool pool;
  ParserChunkedList<Record> l(&pool);
  Record r{7, "seven"};
  l.append(r);
  r.index = 8;
  EXPECT_EQ(l.at(0).index, 7);
  // at returns a reference, so this changes the stored element.
  l.at(0).index = 9;
  EXPECT_EQ(l.begin()->index, 9);
}

}  // namespace
