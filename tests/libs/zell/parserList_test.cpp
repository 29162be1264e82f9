/*
 * Tests a list packed into one word. Up to three elements, the low two bits of the word hold the
 * count; from four on they are 0 and the word points to a header followed by chunks of four. The
 * tests check this layout at its edges, then range errors, writing in place and pool allocation.
 */
#include "zell/parserList.h"

#include <gtest/gtest.h>

#include <vector>

#include "misc/qy_heap.h"

namespace {

using List = ParserList<int32_t>;

// Valid only from four elements on, when the word is an untagged header pointer.
int chunks_of(const List& l) {
  int n = 0;
  for (auto* c = reinterpret_cast<List::Header*>(l.word)->first; c; c = c->next) n++;
  return n;
}

TEST(ParserList, ChunkBoundaries) {
  // The first three elements are outside the counted chunks, so 8 is 3 + 4 + 1: two chunks, the
  // last holding one.
  const struct {
    int n;
    int tag;        // the word's low bits
    int chunks;     // chunks after the header
    int lastCount;  // elements in the last chunk
  } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0},  {4, 0, 1, 1},
               {5, 0, 1, 2}, {7, 0, 1, 4}, {8, 0, 2, 1}, {11, 0, 2, 4}, {12, 0, 3, 1}};
  for (const auto& c : cases) {
    ZellPool pool;
    List l;
    for (int i = 0; i < c.n; i++) l.append(pool, 100 + i);
    EXPECT_EQ(l.count(), c.n) << c.n;
    EXPECT_EQ(l.empty(), c.n == 0);
    EXPECT_EQ(int(l.word & 3), c.tag) << c.n;
    if (c.n >= 4) {
      EXPECT_EQ(chunks_of(l), c.chunks) << c.n;
      EXPECT_EQ(reinterpret_cast<List::Header*>(l.word)->lastCount, c.lastCount) << c.n;
    }
    std::vector<int> seen;
    for (int32_t x : l) seen.push_back(x);
    ASSERT_EQ(int(seen.size()), c.n);
    for (int i = 0; i < c.n; i++) {
      EXPECT_EQ(seen[size_t(i)], 100 + i) << c.n;
      EXPECT_EQ(l.at(i), 100 + i) << c.n;
    }
  }
}

TEST(ParserList, AtOutOfRangeThrows) {
  ZellPool pool;
  List l;
  // Growing from 0 to 5 covers both layouts.
  for (int n = 0; n < 6; n++) {
    for (int bad : {-1, n, n + 1}) {
      try {
        l.at(bad);
        ADD_FAILURE() << "no throw at " << bad << " of " << n;
      } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "out of bounds index in ParserList");
      }
    }
    l.append(pool, n);
  }
}

TEST(ParserList, ElementsAreWritableInPlace) {
  ZellPool pool;
  ParserList<const char*> l;
  const char* names[] = {"a", "b", "c", "d", "e"};
  for (const char* s : names) l.append(pool, s);
  for (const char*& s : l) s = "x";
  l.at(4) = "y";
  std::string joined;
  for (const char* s : l) joined += s;
  EXPECT_EQ(joined, "xxxxy");
}

TEST(ParserList, CellsLieInThePool) {
  ZellPool pool;
  List l;
  l.append(pool, 1);
  EXPECT_TRUE(is_low_address(reinterpret_cast<void*>(l.word)));
  // The tag bits must be masked off before the word can be used as a pointer.
  EXPECT_EQ(reinterpret_cast<List::Cell*>(l.word & ~uintptr_t(3))->element, 1);
}

}  // namespace
