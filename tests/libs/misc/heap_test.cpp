#include "misc/qy_heap.h"
#include "misc/qy_heapStats.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

void expect_block(void* p) {
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_TRUE(is_low_address(p)) << p;
}

TEST(Heap, ReallocContract) {
  void* p = dlrealloc(nullptr, 64);
  expect_block(p);
  EXPECT_EQ(dlrealloc(p, 0), nullptr);
  dlfree(nullptr);
}

// Requests the low region cannot hold, or whose size would overflow when rounded,
// give null; a failed resize leaves the old block as it was.
TEST(Heap, ExhaustionGivesNullAndKeepsTheOldBlock) {
  const size_t sizes[] = {SIZE_MAX, SIZE_MAX - 4095, size_t(1) << 40, size_t(3) << 30};
  for (size_t held : {size_t(100), size_t(1) << 20}) {
    auto* p = static_cast<unsigned char*>(dlmalloc(held));
    memset(p, 0x5a, held);
    for (size_t n : sizes) {
      EXPECT_EQ(dlmalloc(n), nullptr) << n;
      EXPECT_EQ(dlrealloc(p, n), nullptr) << held << " " << n;
      for (size_t i = 0; i < held; i++) ASSERT_EQ(p[i], 0x5a) << held << " " << n;
    }
    dlfree(p);
  }
}

TEST(Heap, SizesAcrossClassesAndLargeBlocks) {
  const size_t sizes[] = {0, 1, 15, 16, 17, 255, 256, 257, 1000, 4096, 70000, 262144, 262145, 5u << 20};
  for (size_t n : sizes) {
    auto* p = static_cast<unsigned char*>(dlmalloc(n));
    expect_block(p);
    memset(p, 0xab, n);
    dlfree(p);
  }
}

TEST(Heap, ReallocKeepsContentAcrossMoves) {
  auto* p = static_cast<unsigned char*>(dlmalloc(10));
  for (int i = 0; i < 10; i++) p[i] = uint8_t(i);
  for (size_t n : {100u, 5000u, 400000u, 20u}) {
    p = static_cast<unsigned char*>(dlrealloc(p, n));
    expect_block(p);
    for (int i = 0; i < 10; i++) ASSERT_EQ(p[i], i) << n;
  }
  dlfree(p);
}

// A large block shrunk to a small one moves, copying only the small size: the
// blocks around its new place keep their bytes.
TEST(Heap, ShrinkingALargeBlockLeavesItsNewNeighboursIntact) {
  constexpr int kNeighbours = 64, kHole = kNeighbours / 2;
  unsigned char* small[kNeighbours];
  for (int k = 0; k < kNeighbours; k++) {
    small[k] = static_cast<unsigned char*>(dlmalloc(20));
    memset(small[k], k + 1, 20);
  }
  auto* p = static_cast<unsigned char*>(dlmalloc(400000));
  memset(p, 0xEE, 400000);
  dlfree(small[kHole]);  // the free slot of the small size, which the shrunk block takes
  p = static_cast<unsigned char*>(dlrealloc(p, 20));
  expect_block(p);
  for (int i = 0; i < 20; i++) ASSERT_EQ(p[i], 0xEE);
  unsigned char* more[4];
  for (unsigned char*& m : more) m = static_cast<unsigned char*>(dlmalloc(20)), memset(m, 0x77, 20);
  for (int k = 0; k < kNeighbours; k++)
    for (int i = 0; k != kHole && i < 20; i++) ASSERT_EQ(small[k][i], k + 1) << k;
  for (unsigned char* m : more) dlfree(m);
  for (int k = 0; k < kNeighbours; k++)
    if (k != kHole) dlfree(small[k]);
  dlfree(p);
}

// Blocks allocated on one thread and freed on another, with every block checked
// for its owner's pattern: any overlap or lost block shows up as a wrong byte.
TEST(Heap, MultithreadedChurnKeepsBlocksDisjoint) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<void*> handoff[kThreads];
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t, &handoff, &failures] {
      std::mt19937 rng(t);
      std::vector<std::pair<unsigned char*, size_t>> live;
      for (int i = 0; i < kRounds; i++) {
        if (live.size() < 256 && rng() % 3) {
          size_t n = rng() % 2 ? rng() % 128 : rng() % 70000;
          auto* p = static_cast<unsigned char*>(dlmalloc(n));
          if (!p || reinterpret_cast<uintptr_t>(p) % 16 || !is_low_address(p)) failures++;
          memset(p, t + 1, n);
          live.push_back({p, n});
        } else if (!live.empty()) {
          size_t k = rng() % live.size();
          auto [p, n] = live[k];
          for (size_t j = 0; j < n; j++)
            if (p[j] != t + 1) {
              failures++;
              break;
            }
          live[k] = live.back();
          live.pop_back();
          if (k % 2)
            dlfree(p);
          else
            handoff[t].push_back(p);
        }
      }
      for (auto [p, n] : live) dlfree(p);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  for (auto& list : handoff)
    for (void* p : list) dlfree(p);
}

// Blocks freed on a thread that then ends go back to the shared lists in
// batches (whole ones, and the thread's remainder on exit); a new thread takes
// every one of them back, each once, before any new memory. The ended thread
// also hands back the carved blocks it never used, so the new one takes two
// batches more. Sizes whose batches hold 64, 10 and 1 blocks; the count is no
// multiple of a batch.
TEST(Heap, BlocksFreedOnAnEndedThreadAreHandedOutAgainOnceEach) {
  constexpr int kBlocks = 1000;
  for (size_t size : {48, 3000, 100000}) {
    std::vector<void*> freed, taken;
    std::thread([&] {
      for (int i = 0; i < kBlocks; i++) freed.push_back(dlmalloc(size));
      for (void* p : freed) dlfree(p);
    }).join();
    std::thread([&] {
      for (int i = 0; i < kBlocks + 128; i++) taken.push_back(dlmalloc(size));
      for (void* p : taken) memset(p, 0x5A, size);
    }).join();
    std::sort(freed.begin(), freed.end());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end()) << size;
    EXPECT_TRUE(std::includes(taken.begin(), taken.end(), freed.begin(), freed.end())) << size;
    for (void* p : taken) dlfree(p);
  }
}

TEST(Heap, LowRegionPages) {
  void* p = low_region_map(1 << 20, true);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(is_low_address(static_cast<char*>(p) + (1 << 20) - 1));
  low_region_unmap(p, 1 << 20);
}

// The page's permissions as /proc/self/maps lists them ("rw-p", "r-xp").
std::string page_permissions(const void* p) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long lo = 0, hi = 0;
    char perms[5] = {};
    if (sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) == 3 && uintptr_t(p) >= lo && uintptr_t(p) < hi)
      return perms;
  }
  return "";
}

TEST(Heap, LowRegionPagesTurnExecutableAndBack) {
  auto* p = static_cast<unsigned char*>(low_region_map(4096));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(page_permissions(p), "rw-p");
  p[0] = 0xC3;  // ret
  ASSERT_TRUE(low_region_protect(p, 4096, true));
  EXPECT_EQ(page_permissions(p), "r-xp");
  reinterpret_cast<void (*)()>(p)();
  ASSERT_TRUE(low_region_protect(p, 4096, false));
  EXPECT_EQ(page_permissions(p), "rw-p");
  EXPECT_FALSE(low_region_protect(p + 1, 4096, true));  // not page aligned
  low_region_unmap(p, 4096);
}

constexpr size_t kMiB = size_t(1) << 20;

// A freed large block's pages serve the next large request of up to twice its
// size, at the same address and without the part beyond the request; a request
// needing more, or under half of it, gets pages of its own.
TEST(Heap, FreedLargeBlocksAreReusedByLaterRequests) {
  struct Case {
    size_t freed, asked;
    bool reused;
  };
  const Case cases[] = {{kMiB, kMiB, true}, {kMiB, 700 << 10, true}, {kMiB, 2 * kMiB, false}, {4 * kMiB, kMiB, false}};
  for (const Case& c : cases) {
    auto* p = static_cast<char*>(dlmalloc(c.freed));
    memset(p, 0x11, c.freed);
    size_t kept = heap_kept_mapping_bytes();
    dlfree(p);
    EXPECT_GT(heap_kept_mapping_bytes(), kept) << c.freed;
    auto* q = static_cast<char*>(dlmalloc(c.asked));
    expect_block(q);
    EXPECT_EQ(q == p, c.reused) << c.freed << " " << c.asked;
    memset(q, 0x22, c.asked);
    if (c.reused) {
      EXPECT_EQ(heap_kept_mapping_bytes(), kept) << c.freed << " " << c.asked;
      EXPECT_EQ(page_permissions(p + c.freed - 1), c.asked < c.freed ? "" : "rw-p");
    }
    dlfree(q);
  }
}

inline uint8_t pattern_at(size_t i) { return uint8_t(i * 7 + (i >> 12)); }

// A block resized up and down across the small/large threshold keeps its first
// bytes each time, and the kept pages stay within their bound.
TEST(Heap, ResizingAcrossTheLargeThresholdKeepsContent) {
  const size_t sizes[] = {100000, 300000, 600000, 5 * kMiB, 20 * kMiB, 3 * kMiB, kMiB, 200000, 50000, 270000, 8 * kMiB};
  size_t held = 1000;
  auto* p = static_cast<unsigned char*>(dlmalloc(held));
  for (size_t i = 0; i < held; i++) p[i] = pattern_at(i);
  for (size_t n : sizes) {
    p = static_cast<unsigned char*>(dlrealloc(p, n));
    expect_block(p);
    EXPECT_LE(heap_kept_mapping_bytes(), 256 * kMiB);
    for (size_t i = 0; i < std::min(held, n); i++) ASSERT_EQ(p[i], pattern_at(i)) << held << " -> " << n << " at " << i;
    for (size_t i = held; i < n; i++) p[i] = pattern_at(i);
    held = n;
  }
  dlfree(p);
}

// Pages of [p + from, p + to) that are in memory.
size_t resident_pages(const unsigned char* p, size_t from, size_t to) {
  uintptr_t lo = (uintptr_t(p) + from + 4095) & ~uintptr_t(4095), hi = (uintptr_t(p) + to) & ~uintptr_t(4095);
  std::vector<unsigned char> in((hi - lo) / 4096);
  EXPECT_EQ(mincore(reinterpret_cast<void*>(lo), hi - lo, in.data()), 0);
  size_t count = 0;
  for (unsigned char c : in) count += c & 1;
  return count;
}

// A large block mostly untouched grows without a copy: in place when the pages
// behind it are free, moved when not, its untouched pages never faulted in. A
// block mostly in use is copied into a kept mapping that fits (already in
// memory) and its own pages are kept in turn.
TEST(Heap, GrowingALargeBlockCopiesOnlyWhatItUses) {
  constexpr size_t kTouched = 64 << 10;
  enum Room { kBehind, kBlocked, kInUse };
  for (Room room : {kBehind, kBlocked, kInUse}) {
    unsigned char* p = nullptr;
    void* blocker = MAP_FAILED;
    void* freed = nullptr;
    if (room == kBehind) {
      // A kept mapping handed out for a smaller request gives back its tail: free room behind the block.
      void* roomy = dlmalloc(37 * kMiB);
      dlfree(roomy);
      p = static_cast<unsigned char*>(dlmalloc(24 * kMiB));
      ASSERT_EQ(p, roomy);
    } else {
      p = static_cast<unsigned char*>(dlmalloc(24 * kMiB));
      unsigned char* behind = p - 16 + ((24 * kMiB + 16 + 4095) & ~size_t(4095));  // end of its mapping
      blocker = mmap(behind, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
      ASSERT_TRUE(blocker == behind || errno == EEXIST);
    }
    if (room == kInUse) {
      freed = dlmalloc(40 * kMiB);
      dlfree(freed);
    }
    for (size_t i = 0; i < kTouched; i++) p[i] = pattern_at(i);
    if (room == kInUse) memset(p + kTouched, 0x33, 24 * kMiB - kTouched);
    size_t kept = heap_kept_mapping_bytes();
    auto* q = static_cast<unsigned char*>(dlrealloc(p, 36 * kMiB));
    expect_block(q);
    EXPECT_EQ(q == p, room == kBehind);
    for (size_t i = 0; i < kTouched; i++) ASSERT_EQ(q[i], pattern_at(i)) << room << " at " << i;
    if (room == kInUse) {
      EXPECT_EQ(q, freed);
      EXPECT_EQ(heap_kept_mapping_bytes(), kept - 40 * kMiB - 4096 + 24 * kMiB + 4096);  // swapped for the old block
    } else {
      EXPECT_EQ(heap_kept_mapping_bytes(), kept) << room;
      EXPECT_EQ(resident_pages(q, 4 * kMiB, 36 * kMiB), 0u) << room;
    }
    dlfree(q);
    if (blocker != MAP_FAILED) munmap(blocker, 4096);
  }
}

// True when the mapping holding p is advised for huge pages ("hg" among its
// VmFlags in /proc/self/smaps).
bool advised_huge(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long lo = 0, hi = 0;
    if (sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2)  // a mapping's first line; its fields follow
      inside = uintptr_t(p) >= lo && uintptr_t(p) < hi;
    else if (inside && line.rfind("VmFlags:", 0) == 0)
      return (line + " ").find(" hg ") != std::string::npos;
  }
  return false;
}

// Blocks of a huge page or more start on a huge-page boundary and are advised
// for huge pages; a tail of half a huge page or more is rounded up to a whole
// one. Freed, a block is kept at exactly its mapping's length. Class blocks come
// from advised chunks; a block grown past a huge page is advised too.
TEST(Heap, LargeBlocksAreMappedOnHugePages) {
  constexpr size_t kHuge = 2 * kMiB;
  struct Case {
    size_t asked, mapped;
    bool huge;
  };
  const Case cases[] = {
      {kHuge - 4096 - 16, kHuge - 4096, false}, {kHuge - 16, kHuge, true},
      {kHuge, kHuge + 4096, true},              {3 * kMiB - 4096 - 16, 3 * kMiB - 4096, true},
      {3 * kMiB - 16, 4 * kMiB, true},          {7 * kMiB + 1000, 8 * kMiB, true},
      {16 * kMiB, 16 * kMiB + 4096, true},
  };
  for (const Case& c : cases) {
    auto* p = static_cast<unsigned char*>(dlmalloc(c.asked));
    expect_block(p);
    if (c.huge) {  // a smaller block may reuse a kept mapping that was advised
      EXPECT_EQ((uintptr_t(p) - 16) % kHuge, 0u) << c.asked;
      EXPECT_TRUE(advised_huge(p)) << c.asked;
    }
    memset(p, 0x44, c.asked);
    size_t kept = heap_kept_mapping_bytes();
    dlfree(p);
    EXPECT_EQ(heap_kept_mapping_bytes() - kept, c.mapped) << c.asked;
  }
  void* small = dlmalloc(100);
  EXPECT_TRUE(advised_huge(small));
  dlfree(small);
  auto* p = static_cast<unsigned char*>(dlmalloc(kMiB));
  memset(p, 0x55, 4096);
  p = static_cast<unsigned char*>(dlrealloc(p, 6 * kMiB));
  EXPECT_TRUE(advised_huge(p));
  EXPECT_TRUE(advised_huge(p + 6 * kMiB - 1));
  for (size_t i = 0; i < 4096; i++) ASSERT_EQ(p[i], 0x55) << i;
  dlfree(p);
}

// Kept pages are bounded in count and bytes: past either bound the oldest
// mappings go back to the system, and a block larger than the whole bound is
// released at once.
TEST(Heap, KeptLargeBlocksStayWithinTheirBounds) {
  struct Case {
    size_t size;
    int blocks;
  };
  const Case cases[] = {{kMiB, 40}, {100 * kMiB, 5}, {300 * kMiB, 1}};
  for (const Case& c : cases) {
    std::vector<char*> blocks;
    for (int i = 0; i < c.blocks; i++) {
      blocks.push_back(static_cast<char*>(dlmalloc(c.size)));
      expect_block(blocks.back());
      blocks.back()[c.size - 1] = 1;
    }
    for (char* p : blocks) dlfree(p);
    EXPECT_LE(heap_kept_mapping_bytes(), 256 * kMiB) << c.size;
    EXPECT_EQ(page_permissions(blocks.front()), "") << c.size;
    EXPECT_EQ(page_permissions(blocks.back()), c.size > 256 * kMiB ? "" : "rw-p") << c.size;
  }
}

#ifndef __SANITIZE_ADDRESS__
// Blocks of the process heap (row tables, id maps) come from its arena, and
// the arena keeps them when they are freed, rather than a mapping per block
// that every step's clone would fault in anew.
TEST(Heap, ProcessHeapKeepsFreedPages) {
  constexpr size_t kBytes = 8 * kMiB;
  size_t mapped = mallinfo2().hblkhd;
  auto* p = static_cast<char*>(malloc(kBytes));
  ASSERT_NE(p, nullptr);
  memset(p, 1, kBytes);
  EXPECT_EQ(mallinfo2().hblkhd, mapped);
  size_t arena = mallinfo2().arena;
  free(p);
  EXPECT_EQ(mallinfo2().arena, arena);
}
#endif

}  // namespace

// A pointer the heap never handed out has no block header: freeing it stops at
// the heap's own trap instead of corrupting a free list.
TEST(HeapDeath, FreeingAForeignPointerTraps) {
  alignas(16) static unsigned char foreign[64];
  EXPECT_EXIT(dlfree(foreign + 32), ::testing::KilledBySignal(SIGILL), "");
}

// A large block freed twice would be handed out twice from the kept mappings.
TEST(HeapDeath, FreeingALargeBlockTwiceTraps) {
  EXPECT_EXIT(
      {
        void* p = dlmalloc(1 << 20);
        dlfree(p);
        dlfree(p);
      },
      ::testing::KilledBySignal(SIGILL), "");
}

#ifdef __SANITIZE_ADDRESS__
// Sanitizer builds keep free payloads and the slack behind live blocks poisoned.
TEST(HeapDeath, SanitizerSeesOverflowAndUseAfterFree) {
  EXPECT_DEATH(
      {
        auto* p = static_cast<volatile char*>(dlmalloc(20));
        p[24] = 1;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        auto* p = static_cast<volatile char*>(dlmalloc(64));
        dlfree(const_cast<char*>(p));
        p[0] = 1;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        auto* p = static_cast<volatile char*>(dlmalloc(1 << 20));
        dlfree(const_cast<char*>(p));
        p[100] = 1;
      },
      "use-after-poison");
}
#endif
