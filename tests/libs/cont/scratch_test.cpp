/*
 * Exercises three allocators: a zeroed temporary block, a chain of pooled blocks and an
 * accumulating arena. The chain takes its blocks from a pool and gives them back on clear(), so
 * the tests watch both the chain's ends and the pool's free list. Failed assertions end the
 * process with code 100, so those cases run as exit tests.
 */
#include <gtest/gtest.h>

#include "cont/accumAlloc.h"
#include "cont/qy_chainBuf.h"
#include "cont/qy_tempData.h"

namespace {

using ::testing::ExitedWithCode;

TEST(TempData, StartsZeroedAndGuardsItsBlock) {
  TempData<int> t;
  ASSERT_NE(t.data, nullptr);
  for (size_t i = 0; i < TempData<int>::kBytes / sizeof(int); i++) ASSERT_EQ(t.data[i], 0);
  EXPECT_EXIT(t.alloc(), ExitedWithCode(100), "qy_tempData.h\\([0-9]+\\): failed ASSERT\\(!data\\)");
  t.release();
  EXPECT_EXIT(t.release(), ExitedWithCode(100), "failed ASSERT\\(data\\)");
  t.alloc();
}

TEST(ChainBuf, FillsBlocksAndRecyclesThem) {
  ChainBufPool pool(4080);
  ChainBuf<char> buf(&pool);
  // 68 * 60 = 4080 fills the first block to its last byte, so the 69th request is the one that
  // opens a second block.
  for (int i = 0; i < 68; i++) buf.alloc(60);
  EXPECT_EQ(buf.first, buf.last);
  EXPECT_EQ(buf.first->used, 4080u);
  char* second = static_cast<char*>(buf.alloc(60));
  ASSERT_NE(buf.first, buf.last);
  EXPECT_EQ(second, buf.last->data);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buf.last->data) % 16, 0u);
  EXPECT_EQ(buf.last->data, reinterpret_cast<char*>(buf.last) + sizeof(ChainBlock));
  ChainBlock* a = buf.first;
  ChainBlock* b = buf.last;
  buf.clear();
  EXPECT_EQ(buf.first, nullptr);
  EXPECT_EQ(pool.freeList, b);  // pushed in chain order: the last one is on top
  EXPECT_EQ(pool.freeList->next, a);
  // The pool hands out b first because it is on top; 4080 bytes fill it, so the single byte after
  // that needs a.
  buf.alloc(4080);
  buf.alloc(1);
  EXPECT_EQ(buf.first, b);
  EXPECT_EQ(buf.last, a);
  EXPECT_EQ(pool.freeList, nullptr);
  EXPECT_EXIT(buf.alloc(4081), ExitedWithCode(100), "qy_chainBuf.h\\([0-9]+\\): failed ASSERT\\(p\\)");
}

TEST(AccumAlloc, FirstFitAndBlockSizes) {
  AccumAlloc arena(1024);
  EXPECT_EQ(arena.totalSize(), 1024);
  AccumBlock* first = arena.head;
  void* big = arena.alloc(2000, 4);
  ASSERT_NE(arena.head, first);
  // size + alignment + header - 1
  EXPECT_EQ(arena.head->end - reinterpret_cast<char*>(arena.head), 2000 + 16 + AccumAlloc::kHeader - 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 16, 0u);
  arena.alloc(arena.head->end - arena.head->cur, 0);  // fill the newest block
  // The newest block is full, so the search must go back to the older, still unused one.
  char* small = static_cast<char*>(arena.alloc(100, 4));
  EXPECT_GE(small, reinterpret_cast<char*>(first));
  EXPECT_LT(small, first->end);
  void* zero = arena.alloc(0, 4);
  EXPECT_NE(zero, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(zero) % 16, 0u);
  arena.reset();
  EXPECT_EQ(first->cur, reinterpret_cast<char*>(first + 1));
  arena.freeAll();
  // A second call finds no blocks and must leave the arena empty and usable.
  arena.freeAll();
  EXPECT_EQ(arena.head, nullptr);
  EXPECT_EQ(arena.totalSize(), 0);
  arena.alloc(10, 2);
  EXPECT_EQ(arena.totalSize(), 1024);
}

TEST(AccumAlloc, SeparateBlockSize) {
  AccumAlloc arena(4096, 256);
  EXPECT_EQ(arena.totalSize(), 4096);
  arena.alloc(4000, 4);
  // Only 96 of the 4096 bytes are left, so this opens a block of the second size, 256.
  arena.alloc(200, 4);
  EXPECT_EQ(arena.totalSize(), 4096 + 256);
}

}  // namespace
