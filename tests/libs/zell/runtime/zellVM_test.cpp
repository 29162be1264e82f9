// The script heap: arena allocation, bins, sweeps, large blocks, scratch, and a
// randomized run against a model of the live blocks.
#include "zell/runtime/zellVM.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "zell/runtime/zellValue.h"

namespace {

using ::testing::ExitedWithCode;

// Tests the script heap from its arenas up to the VM allocator. This wrapper speaks in numbers of
// 16-byte cells, with 0 for a failed request, which is unambiguous because usable cells start at
// 1024. An arena serves requests from its top run while that holds most of the free cells;
// otherwise, or when the run is too short, freed blocks are swept, merged and filed on lists by
// size. Releases must pass the original size. The randomized tests keep a map of live blocks to
// detect overlap, overwritten bytes and lost cells.
struct Arena {
  ZellArena* a = ZellArena::create();
  ~Arena() { a->destroy(); }
  uint32_t alloc(uint32_t cells) {
    void* p = a->alloc(cells * 16);
    return p ? ZellArena::cellOf(p) : 0;
  }
  void release(uint32_t cell, uint32_t cells) { a->release(a->cellToPtr(cell), cells * 16); }
  void expectValid() {
    const char* err = a->validate();
    EXPECT_EQ(err, nullptr) << err;
  }
};

TEST(ZellArena, NewArenaIsAlignedAndEmpty) {
  Arena t;
  EXPECT_EQ(uintptr_t(t.a) % ZELL_ARENA_BYTES, 0u);
  EXPECT_TRUE(is_low_address(t.a));
  ArenaInfo& in = t.a->info();
  EXPECT_EQ(in.firstCell, 1024);
  EXPECT_EQ(in.freeCells, 64512);
  EXPECT_EQ(in.topStart, 1024);
  EXPECT_EQ(in.topSize, 64512);
  t.expectValid();
}

TEST(ZellArena, ConsecutiveCellsFromTheTop) {
  Arena t;
  struct Case {
    uint32_t bytes, cell;
  } cases[] = {{20, 1024}, {12, 1026}, {16, 1027}, {17, 1028}, {100, 1030}};
  // Sizes round up to whole cells: 20 bytes take 2, 12 and 16 take 1, 17 take 2 and 100 take 7,
  // which is 13 in all and puts the blocks at the listed cells.
  for (const Case& c : cases) {
    void* p = t.a->alloc(c.bytes);
    EXPECT_EQ(ZellArena::cellOf(p), c.cell) << c.bytes;
    EXPECT_EQ(ZellArena::of(p), t.a);
  }
  EXPECT_EQ(t.a->info().freeCells, 64512 - 13);
  EXPECT_EQ(t.a->alloc(0), nullptr);
  t.expectValid();
}

TEST(ZellArena, FreedBlockIsNotReusedWhileTopHoldsMostFreeCells) {
  Arena t;
  uint32_t a = t.alloc(2);
  t.release(a, 2);
  EXPECT_EQ(t.a->info().freeCells, 64512);
  EXPECT_EQ(t.alloc(2), a + 2);
  t.expectValid();
}

// Five freed 2-cell blocks and a small top run: the sweep files them on the
// 2-cell list and the request pops the one filed last.
TEST(ZellArena, SweptBlockServesFromItsExactList) {
  Arena t;
  uint32_t blocks[5];
  for (uint32_t& b : blocks) {
    b = t.alloc(2);
    // A live cell between the blocks keeps the sweep from merging them into one run.
    t.alloc(1);
  }
  // Leaves a top run of 8. After the releases 18 cells are free, so the run is no longer most of
  // them and the next request sweeps.
  t.alloc(64512 - 15 - 8);
  for (uint32_t b : blocks) t.release(b, 2);
  EXPECT_EQ(t.alloc(2), blocks[4]);
  ArenaMeta& m = t.a->meta();
  EXPECT_NE(m.bins1, 0);
  EXPECT_NE(m.bins2, 0);
  EXPECT_NE(m.bins3, 0);
  // The three bin blocks took one cell each from the run: 8 - 3 = 5.
  EXPECT_EQ(t.a->info().topSize, 5);
  t.expectValid();
}

TEST(ZellArena, SweepMergesAdjacentFreedBlocks) {
  Arena t;
  uint32_t a = t.alloc(2), b = t.alloc(2);
  t.alloc(1);
  t.alloc(64512 - 5 - 3);
  t.release(a, 2);
  t.release(b, 2);
  // The top run of 3 cannot serve this, so the sweep has to join a and b into 4 cells. Cell b is
  // then inside a live block and must lose its free mark.
  EXPECT_EQ(t.alloc(4), a);
  EXPECT_FALSE(t.a->isFree(b));
  t.expectValid();
}

// The text's example: with only a 32-cell block on its list and no top run, a
// 3-cell request cuts ten pieces of 3 and one of 2.
TEST(ZellArena, SplitsALargerBlockIntoPieces) {
  Arena t;
  uint32_t y = t.alloc(32);
  t.alloc(64512 - 32 - 40);
  t.release(y, 32);
  EXPECT_EQ(t.alloc(41), 0u);  // files y on the 32-cell list, leaves a top run of 37
  ASSERT_EQ(t.a->info().topSize, 37);
  t.alloc(37);
  ASSERT_EQ(t.a->info().topSize, 0);
  t.expectValid();
  // Pieces start at y, y + 3 and so on up to y + 27, with the 2-cell rest at y + 30. The last full
  // piece is handed out and the first becomes the new top run.
  EXPECT_EQ(t.alloc(3), y + 27);
  EXPECT_EQ(t.a->info().topStart, y);
  EXPECT_EQ(t.a->info().topSize, 3);
  EXPECT_EQ(t.a->info().freeCells, 29);
  for (int i = 0; i < 8; i++) EXPECT_EQ(t.alloc(3), y + 24 - 3 * i) << i;
  EXPECT_EQ(t.alloc(2), y);  // the top run still holds more than half
  // The run is down to 1 of 3 free cells, so the 2-cell rest serves.
  EXPECT_EQ(t.alloc(2), y + 30);
  t.expectValid();
}

TEST(ZellArena, LongListBestFit) {
  Arena t;
  uint32_t small = t.alloc(20), sep1 = t.alloc(1), big = t.alloc(40), sep2 = t.alloc(1);
  (void)sep1, (void)sep2;
  t.alloc(64512 - 62 - 70);
  t.release(small, 20);
  t.release(big, 40);
  EXPECT_EQ(t.alloc(71), 0u);  // files both on the long list
  // Empties the run so that the requests below must be met from the long list.
  t.alloc(t.a->info().topSize);
  EXPECT_EQ(t.alloc(18), small);  // 20 fits better than 40
  EXPECT_EQ(t.alloc(35), big);
  t.expectValid();
}

// Random allocations and frees against a model of the live blocks: blocks never
// overlap, their bytes survive, and the arena stays consistent.
TEST(ZellArena, RandomizedAgainstModel) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    Arena t;
    std::mt19937 rng(seed);
    std::map<uint32_t, uint32_t> live;  // start cell -> cells
    auto fill = [&](uint32_t c, uint32_t n) { memset(t.a->cellToPtr(c), int(c & 0xFF), n * 16); };
    auto intact = [&](uint32_t c, uint32_t n) {
      auto* p = static_cast<unsigned char*>(t.a->cellToPtr(c));
      for (uint32_t i = 0; i < n * 16; i++)
        if (p[i] != (c & 0xFF)) return false;
      return true;
    };
    for (int step = 0; step < 30000; step++) {
      // Allocations make up 60 percent of the first half, so the arena fills, and 40 percent of
      // the second, so it drains.
      bool doAlloc = live.empty() || rng() % 100 < (step < 15000 ? 60u : 40u);
      if (doAlloc) {
        uint32_t r = rng() % 100;
        // 70 percent are small blocks of 1 to 8 cells, 20 percent have 9 to 68, 7 percent exactly
        // 32, 64, 128 or 256, and 3 percent 100 to 3099.
        uint32_t n = r < 70 ? 1 + rng() % 8 : r < 90 ? 9 + rng() % 60 : r < 97 ? 32u << (rng() % 4) : 100 + rng() % 3000;
        uint32_t c = t.alloc(n);
        if (!c) continue;
        ASSERT_GE(c, ZELL_FIRST_CELL);
        ASSERT_LE(c + n, ZELL_ARENA_CELLS);
        // lower_bound gives the nearest live block at or after c; checking it and its predecessor
        // is enough, since the live blocks are already disjoint and sorted.
        auto next = live.lower_bound(c);
        ASSERT_TRUE(next == live.end() || next->first >= c + n) << "overlap after " << c;
        ASSERT_TRUE(next == live.begin() || std::prev(next)->first + std::prev(next)->second <= c) << "overlap before " << c;
        live[c] = n;
        fill(c, n);
      } else {
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        ASSERT_TRUE(intact(it->first, it->second)) << "block " << it->first << " was overwritten";
        t.release(it->first, it->second);
        live.erase(it);
      }
      if (step % 500 == 0) {
        const char* err = t.a->validate();
        ASSERT_EQ(err, nullptr) << "seed " << seed << " step " << step << ": " << err;
      }
    }
    for (auto& [c, n] : live) {
      ASSERT_TRUE(intact(c, n));
      t.release(c, n);
    }
    // Leak check: every cell is free again except the bin blocks.
    ArenaMeta& m = t.a->meta();
    uint32_t bins = (m.bins1 != 0) + (m.bins2 != 0) + (m.bins3 != 0);
    EXPECT_EQ(t.a->info().freeCells + bins, ZELL_USABLE_CELLS);
    // Used without a free mark is the state release requires of a live block, so no cell may still
    // show it.
    for (uint32_t c = ZELL_FIRST_CELL; c < ZELL_ARENA_CELLS; c++)
      ASSERT_FALSE(t.a->isUsed(c) && !t.a->isFree(c)) << c;
    t.expectValid();
  }
}

// The second release meets the free mark set by the first. Both run in the child process, and the
// pattern leaves the source line number open.
TEST(ZellArena, DoubleFreeIsFatal) {
  EXPECT_EXIT(
      {
        Arena t;
        uint32_t c = t.alloc(1);
        t.release(c, 1);
        t.release(c, 1);
      },
      ExitedWithCode(100), "zellVM.cpp\\([0-9]+\\): failed ASSERT\\(isUsed\\(c\\)&&!isFree\\(c\\)\\)");
}

struct VM {
  ZellVM* vm = ZellVM::create(nullptr);
  ~VM() { vm->destroy(); }
};

TEST(ZellVMHeap, AllocSmallMakesArenasOnDemand) {
  VM t;
  EXPECT_EQ(t.vm->arenas.num, 0);
  // Takes the first arena whole, so one more cell needs a second arena.
  void* a = t.vm->allocSmall(64512 * 16);
  EXPECT_EQ(t.vm->arenas.num, 1);
  void* b = t.vm->allocSmall(16);
  EXPECT_EQ(t.vm->arenas.num, 2);
  EXPECT_NE(ZellArena::of(a), ZellArena::of(b));
  t.vm->freeSmall(a, 64512 * 16);
  EXPECT_EQ(t.vm->allocSmall(32), a);  // the oldest arena is tried first
  t.vm->freeSmall(nullptr, 16);
}

// 64513 cells are one more than an empty arena holds, so a fresh arena can't help and the call
// ends the process; 64513 * 16 = 1032208.
TEST(ZellVMHeap, RequestTooLargeForAnArenaIsFatal) {
  EXPECT_EXIT(
      {
        VM t;
        t.vm->allocSmall(64513 * 16);
      },
      ExitedWithCode(100), "can't allocSmall\\(1032208\\) from new arena");
}

TEST(ZellVMHeap, LargeBlocksBypassTheArenas) {
  VM t;
  void* p = t.vm->allocGeneric(ZELL_LARGE_BYTES);
  EXPECT_TRUE(is_low_address(p));
  EXPECT_EQ(uintptr_t(p) % 16, 0u);
  EXPECT_EQ(t.vm->arenas.num, 0);
  EXPECT_EQ(t.vm->largeBlocks.count(p), 1u);
  memset(p, 1, ZELL_LARGE_BYTES);
  t.vm->freeGeneric(p, ZELL_LARGE_BYTES);
  EXPECT_EQ(t.vm->largeBlocks.size(), 0u);
  int local;
  t.vm->freeGeneric(&local, ZELL_LARGE_BYTES);  // not ours: ignored
  void* small = t.vm->allocGeneric(ZELL_LARGE_BYTES - 1);
  EXPECT_EQ(t.vm->arenas.num, 1);
  t.vm->freeGeneric(small, ZELL_LARGE_BYTES - 1);
  t.vm->allocGeneric(ZELL_LARGE_BYTES * 2);  // left for destroy
}

TEST(ZellVMHeap, ScratchSizes) {
  VM t;
  struct Case {
    uint32_t n, size;
  } cases[] = {{10, 16}, {100, 128}, {20, 32}, {32, 32}, {8, 32}, {0, 32}, {600000, 1048576}, {1000, 262144}};
  // Rows depend on each other, as the buffer size carries over. A need above the current size
  // rounds up to a power of two, as 10 gives 16. A much smaller one cuts the buffer to a quarter:
  // 20 takes 128 to 32, and 1000 takes 1048576 to 262144 rather than 1024. A request for 8 leaves
  // 32 as it is, and so does 0.
  for (const Case& c : cases) {
    void* p = t.vm->getScratch(c.n);
    EXPECT_EQ(t.vm->scratchSize, c.size) << c.n;
    EXPECT_EQ(p, t.vm->scratch);
    memset(p, 0, c.size);
  }
}

// Blocks of every size class over several arenas and large blocks: no two live
// blocks overlap, their bytes survive, and freeing everything empties the heap.
TEST(ZellVMHeap, RandomizedGenericBlocks) {
  VM t;
  std::mt19937 rng(5);
  std::map<uintptr_t, uint32_t> live;  // address -> bytes
  auto tag = [](uintptr_t p) { return int((p >> 4) & 0xFF); };
  for (int step = 0; step < 20000; step++) {
    if (live.empty() || rng() % 100 < 55) {
      uint32_t r = rng() % 1000;
      uint32_t bytes = r < 900 ? 1 + rng() % 300 : r < 995 ? 1 + rng() % 60000 : ZELL_LARGE_BYTES + rng() % 100000;
      auto p = uintptr_t(t.vm->allocGeneric(bytes));
      ASSERT_TRUE(is_low_address(reinterpret_cast<void*>(p)));
      auto next = live.lower_bound(p);
      ASSERT_TRUE(next == live.end() || next->first >= p + bytes);
      ASSERT_TRUE(next == live.begin() || std::prev(next)->first + std::prev(next)->second <= p);
      live[p] = bytes;
      memset(reinterpret_cast<void*>(p), tag(p), bytes);
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      auto* bytes = reinterpret_cast<unsigned char*>(it->first);
      for (uint32_t i = 0; i < it->second; i += 61) ASSERT_EQ(bytes[i], tag(it->first));
      t.vm->freeGeneric(bytes, it->second);
      live.erase(it);
    }
  }
  EXPECT_GT(t.vm->arenas.num, 1);
  for (auto& [p, bytes] : live) t.vm->freeGeneric(reinterpret_cast<void*>(p), bytes);
  EXPECT_EQ(t.vm->largeBlocks.size(), 0u);
  for (ZellArena* a : t.vm->arenas) {
    const char* err = a->validate();
    EXPECT_EQ(err, nullptr) << err;
    ArenaMeta& m = a->meta();
    EXPECT_EQ(a->info().freeCells + (m.bins1 != 0) + (m.bins2 != 0) + (m.bins3 != 0), ZELL_USABLE_CELLS);
  }
}

TEST(ZellVMHeap, BoxesAndNativeInstances) {
  VM t;
  ZellTimerBox* tb = t.vm->allocInt64(-5);
  ZellVec4fBox* vb = t.vm->allocVec4f(_mm_setr_ps(1, 2, 3, 4));
  EXPECT_EQ(ZellArena::cellOf(vb), ZellArena::cellOf(tb) + 1);
  EXPECT_EQ(tb->value, -5);
  EXPECT_EQ(tb->vm.get(), t.vm);
  EXPECT_EQ(vb->z, 3.0f);
  // One cell for the timer box and two for the vector box.
  EXPECT_EQ(t.vm->arenas[0]->info().freeCells, 64512 - 3);
  ZellVM::freeInt64(tb);
  ZellVM::freeVec4f(vb);
  ZellVM::freeInt64(nullptr);
  ZellVM::freeVec4f(nullptr);
  EXPECT_EQ(t.vm->arenas[0]->info().freeCells, 64512);
  auto* cls = reinterpret_cast<ZellClassDesc*>(dlmalloc(64));
  void* native = dlmalloc(16);
  ZellNativeInst* inst = t.vm->allocNativeInst(cls, native);
  EXPECT_EQ(inst->refCount, 1);
  // The class address and the low bits 3 share one word, so classDesc has to strip the bits again.
  EXPECT_EQ(inst->kind, pack_ptr32(cls) | 3);
  EXPECT_EQ(inst->classDesc(), cls);
  EXPECT_EQ(inst->native.get(), native);
  // Gives back the instance only; the native object stays with the caller, which frees it below.
  t.vm->freeNativeInst(inst);
  t.vm->freeNativeInst(nullptr);
  dlfree(native);
  dlfree(cls);
}

}  // namespace
