/*
 * Checks a bump allocator that hands out memory from a chain of blocks, starting at the current
 * one. The tests compare returned addresses with each other and with the block headers, which
 * shows both the padding and the block that served a request. The later tests cover text copied
 * into the pool and the comparison of name slices. Each test builds its own pool, because the
 * results depend on the allocations made before.
 */
#include "zell/pool.h"

#include <gtest/gtest.h>

#include "misc/qy_heap.h"

namespace {

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Counting starts at current, so it gives the whole chain only while current is the head.
int chain_length(const ZellPool& pool) {
  int n = 0;
  for (ZellPoolBlock* b = pool.current; b; b = b->next) n++;
  return n;
}

// Sizes below 4 get no alignment, 4 to 7 get 4, and 8 or more get 8. After 1 + 1 + 3 bytes the
// next free offset is 5, so the 4-byte request moves to 8.
TEST(ZellPool, AlignmentBySize) {
  ZellPool pool;
  char* a = static_cast<char*>(pool.alloc(1));
  const struct {
    size_t size;
    uintptr_t align;
  } cases[] = {{1, 1}, {3, 1}, {4, 4}, {1, 1}, {7, 4}, {2, 1}, {8, 8}, {1, 1}, {24, 8}, {5, 4}};
  char* prev = a + 1;
  for (const auto& c : cases) {
    char* p = static_cast<char*>(pool.alloc(c.size));
    EXPECT_EQ(addr(p) % c.align, 0u) << c.size;
    EXPECT_GE(p, prev);
    // The bound is strict: padding is at most align - 1 bytes, and with an alignment of 1 the
    // address must equal prev.
    EXPECT_LT(p, prev + c.align) << "padding only up to the alignment";
    prev = p + c.size;
  }
}

TEST(ZellPool, BlocksComeFromTheLowHeap) {
  ZellPool pool;
  EXPECT_EQ(pool.current, nullptr);
  void* p = pool.alloc(16);
  ASSERT_NE(pool.current, nullptr);
  EXPECT_TRUE(is_low_address(p));
  // BLOCK_SIZE includes the block's header, which is why the usable room computed in a later test
  // subtracts it.
  EXPECT_EQ(pool.current->end - reinterpret_cast<char*>(pool.current), ZellPool::BLOCK_SIZE);
  EXPECT_EQ(static_cast<char*>(p), reinterpret_cast<char*>(pool.current + 1));
}

TEST(ZellPool, OversizedRequestJoinsTheEndOfTheChain) {
  ZellPool pool;
  char* small = static_cast<char*>(pool.alloc(8));
  ZellPoolBlock* first = pool.current;
  char* big = static_cast<char*>(pool.alloc(ZellPool::BLOCK_SIZE * 2));
  EXPECT_TRUE(is_low_address(big));
  EXPECT_EQ(pool.current, first) << "a block the request filled does not become current";
  EXPECT_EQ(chain_length(pool), 2);
  EXPECT_EQ(reinterpret_cast<char*>(first->next + 1), big);
  // The first block keeps serving small requests, directly behind the earlier 8 bytes.
  EXPECT_EQ(static_cast<char*>(pool.alloc(8)), small + 8);
}

TEST(ZellPool, BlockWithRoomLeftBecomesCurrent) {
  ZellPool pool;
  const size_t room = ZellPool::BLOCK_SIZE - sizeof(ZellPoolBlock);
  // Leaves 100 bytes free, too few for the 200 requested next.
  pool.alloc(room - 100);
  ZellPoolBlock* first = pool.current;
  pool.alloc(200);  // fits no block: a new one, linked in front
  EXPECT_NE(pool.current, first);
  EXPECT_EQ(pool.current->next, first);
  // The walk starts at the new current block, even though the old one has room.
  char* p = static_cast<char*>(pool.alloc(8));
  EXPECT_EQ(p, reinterpret_cast<char*>(pool.current + 1) + 200);
  // A request that only the old block can take still finds it.
  ZellPool exact;
  exact.alloc(room - 100);
  // The old block has 100 bytes left and the new current one 50, so a request for 80 must walk on
  // to the second block in the chain.
  exact.alloc(room - 50);
  // An alignment of 1 rules out padding, so the exact address can be predicted.
  char* tail = static_cast<char*>(exact.alloc(80, 1));
  EXPECT_EQ(tail, reinterpret_cast<char*>(exact.current->next + 1) + room - 100);
}

// A length of -1 means up to the terminator. An explicit length is taken as given, even across a
// zero byte as in "a\0b". Empty or null text gives a slice with null chars.
TEST(ZellPool, CopyText) {
  ZellPool pool;
  const struct {
    const char* text;
    int32_t len;
    int32_t expectLen;
  } cases[] = {{"abc", -1, 3}, {"abcdef", 2, 2}, {"", -1, 0}, {"abc", 0, 0}, {nullptr, 5, 0}, {"a\0b", 3, 3}};
  for (const auto& c : cases) {
    NameSlice s = pool.copyText(c.text, c.len);
    EXPECT_EQ(s.length, c.expectLen);
    if (!c.expectLen) {
      EXPECT_EQ(s.chars, nullptr);
      continue;
    }
    EXPECT_NE(s.chars, c.text);
    EXPECT_EQ(memcmp(s.chars, c.text, size_t(s.length)), 0);
    // The copy is terminated although length does not count the terminator, so "abcdef" cut to 2
    // reads as "ab".
    EXPECT_EQ(s.chars[s.length], 0);
  }
}

TEST(ZellPool, NameSliceEquality) {
  const char a[] = "name", b[] = "name!";
  // Only the first 4 characters of "name!" belong to the slice, so the byte after them must not
  // matter.
  EXPECT_TRUE((NameSlice{a, 4} == NameSlice{b, 4}));
  EXPECT_FALSE((NameSlice{a, 4} == NameSlice{b, 5}));
  EXPECT_TRUE((NameSlice{} == NameSlice{}));
  EXPECT_TRUE((NameSlice{} == NameSlice{a, 0})) << "the empty name, however it points";
  EXPECT_TRUE((NameSlice{a, 4}.equals("name")));
  EXPECT_FALSE((NameSlice{a, 3}.equals("name")));
}

}  // namespace
