/*
 * Tests a pool that hands out components by slot index and links released slots into a free list
 * kept inside the slots themselves. Copying, clearing and resetting must tell live slots from free
 * ones, since a free slot holds a link and no component. Plain checks stored values, while Shared
 * and Live count constructions against destructions to expose a slot that is skipped or destroyed
 * twice.
 */
#include "ecs/qy_componentPool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Plain {
  int a = 7;
  float b = 0.5f;
};

// Counts references on a shared counter, as components with shared resources do.
struct Shared {
  int* refs = nullptr;
  int value = 0;
  Shared() = default;
  Shared(int* r, int v) : refs(r), value(v) { ++*refs; }
  Shared(const Shared& o) : refs(o.refs), value(o.value) {
    // A default-made component has no counter, so the copy and the destructor both test for null.
    if (refs) ++*refs;
  }
  ~Shared() {
    if (refs) --*refs;
  }
};

template <class T>
std::vector<int> free_list(const ComponentPool<T>& p) {
  std::vector<int> out;
  for (int32_t i = p.freeHead; i != -1;) {
    out.push_back(i);
    // The first four bytes of a free slot hold the index of the next free one, and -1 ends the
    // list. They are copied out as raw bytes because no T lives there.
    memcpy(&i, static_cast<const void*>(p.data + i), 4);
  }
  return out;
}

template <class T>
std::vector<int> adds(ComponentPool<T>& p, int n, const T& v = T()) {
  std::vector<int> out;
  for (int i = 0; i < n; i++) out.push_back(p.add(v));
  return out;
}

TEST(ComponentPool, EmptyPool) {
  ComponentPool<Plain> p;
  EXPECT_EQ(p.data, nullptr);
  EXPECT_EQ(p.capacity, 0u);
  EXPECT_EQ(p.freeHead, -1);
}

TEST(ComponentPool, GrowsByDoublingFromEight) {
  ComponentPool<Plain> p;
  EXPECT_EQ(adds(p, 8), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(p.capacity, 8u);
  // The ninth component doubles the capacity from 8 to 16, and slot 0 must survive the move.
  EXPECT_EQ(p.add(Plain{3, 1}), 8);
  EXPECT_EQ(p.capacity, 16u);
  EXPECT_EQ(p[8].a, 3);
  EXPECT_EQ(p[0].a, 7);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p.data) % 16, 0u);
}

TEST(ComponentPool, ReleasedSlotsAreReusedLastFirst) {
  ComponentPool<Plain> p;
  adds(p, 6);
  p.release(3);
  p.release(5);
  // 5 was released last and comes back first, then 3; 6 is the next slot that was never taken.
  EXPECT_EQ(adds(p, 3), (std::vector<int>{5, 3, 6}));
}

TEST(ComponentPool, MarkFreeSetsExactlyTheFreeSlots) {
  ComponentPool<Plain> p;
  adds(p, 40);
  for (int i : {0, 31, 32, 39}) p.release(i);
  DynArray<uint32_t> bits;
  // Starts with too many words and a stale value, so markFree has to shrink the array and
  // overwrite what it held.
  bits.resize(5);
  bits[4] = 0xFFFFFFFF;
  p.markFree(bits);
  ASSERT_EQ(bits.num, 2);  // 64 slots
  // Bits 0 and 31 are slots 0 and 31. In the next word bits 0 and 7 are slots 32 and 39, and bits
  // 8 to 31 are the untaken ones.
  EXPECT_EQ(bits[0], 0x80000001u);
  EXPECT_EQ(bits[1], 0xFFFFFF81u);  // 40 .. 63 were never taken
}

template <class T>
void check_trimming_copy(const T& value) {
  ComponentPool<T> src;
  adds(src, 10, value);
  src.add(value);  // 16 slots now
  // Leaves 0, 2 and 9 live. The copy ends after slot 9, so its capacity is 10, and the free slots
  // below that are linked in ascending order.
  for (int i : {1, 3, 4, 5, 6, 7, 8, 10}) src.release(i);
  ComponentPool<T> copy(src);
  EXPECT_EQ(copy.capacity, 10u);
  EXPECT_EQ(free_list(copy), (std::vector<int>{1, 3, 4, 5, 6, 7, 8}));
  EXPECT_NE(copy.data, src.data);
  EXPECT_EQ(copy.add(value), 1);
}

TEST(ComponentPool, CopyKeepsLiveSlotsAndTrimsTheFreeTail) {
  check_trimming_copy(Plain{});
  // The counter must return to zero once the source, the copy and s are gone, whatever mix of live
  // and free slots was copied.
  int refs = 0;
  {
    Shared s(&refs, 4);
    check_trimming_copy(s);
  }
  EXPECT_EQ(refs, 0);
}

TEST(ComponentPool, CopyOfPlainComponentsKeepsValues) {
  ComponentPool<Plain> src;
  for (int i = 0; i < 3; i++) src.add(Plain{i * 10, float(i)});
  src.release(1);
  ComponentPool<Plain> copy(src);
  EXPECT_EQ(copy[0].a, 0);
  EXPECT_EQ(copy[2].a, 20);
  EXPECT_EQ(copy[2].b, 2.0f);
  EXPECT_EQ(free_list(copy), (std::vector<int>{1}));
}

TEST(ComponentPool, CopyWithNoLiveSlotIsAnEmptyBlock) {
  ComponentPool<Plain> empty;
  ComponentPool<Plain> allFree;
  adds(allFree, 3);
  for (int i : {2, 0, 1}) allFree.release(i);
  for (ComponentPool<Plain>* src : {&empty, &allFree}) {
    ComponentPool<Plain> copy(*src);
    EXPECT_EQ(copy.capacity, 0u);
    // Even with no slots the copy has a non-null block, unlike a new pool, and the first add must
    // still grow it to 8.
    EXPECT_NE(copy.data, nullptr);
    EXPECT_EQ(copy.freeHead, -1);
    EXPECT_EQ(copy.add(Plain{}), 0);
    EXPECT_EQ(copy.capacity, 8u);
  }
}

TEST(ComponentPool, CopyTakesOneReferencePerLiveSlot) {
  int refs = 0;
  ComponentPool<Shared> p;
  {
    Shared s(&refs, 1);
    adds(p, 5, s);
  }
  // s has already given up its own reference, so the count equals the live slots: 5 - 2 = 3, and 6
  // while the copy exists.
  p.release(1);
  p.release(4);
  EXPECT_EQ(refs, 3);
  {
    ComponentPool<Shared> copy(p);
    EXPECT_EQ(refs, 6);
  }
  EXPECT_EQ(refs, 3);
}

TEST(ComponentPool, ClearDestroysOnlyLiveComponents) {
  int refs = 0;
  ComponentPool<Shared> p;
  {
    Shared s(&refs, 1);
    adds(p, 9, s);
  }
  // Includes the first and the last taken slot, so that clear() has to skip free slots at both
  // ends.
  for (int i : {0, 8, 3}) p.release(i);
  EXPECT_EQ(refs, 6);
  p.clear();
  EXPECT_EQ(refs, 0);
  EXPECT_EQ(p.data, nullptr);
  EXPECT_EQ(p.capacity, 0u);
  EXPECT_EQ(p.freeHead, -1);
}

TEST(ComponentPool, ResetMakesDefaultSlotsWithNoFreeSlot) {
  for (uint32_t n : {0u, 1u, 5u}) {
    ComponentPool<Plain> p;
    adds(p, 3, Plain{1, 1});
    std::vector<int> seen;  // what fill found in each slot, in the order it ran
    // Each slot must already hold the default 7 when fill sees it, not the 1 stored earlier.
    // Writing the running count leaves i + 1 in slot i, which proves ascending order.
    p.reset(n, [&](Plain& slot) {
      seen.push_back(slot.a);
      slot.a = int(seen.size());
    });
    EXPECT_EQ(seen, std::vector<int>(n, 7));
    EXPECT_EQ(p.capacity, n);
    EXPECT_EQ(p.freeHead, -1);
    EXPECT_NE(p.data, nullptr);
    for (uint32_t i = 0; i < n; i++) EXPECT_EQ(p[int(i)].a, int(i) + 1);
    ComponentPool<Plain> copy(p);
    EXPECT_EQ(copy.capacity, n);
    EXPECT_EQ(copy.freeHead, -1);
  }
}

// Counts live instances, so that a slot left unmade or destroyed twice shows.
struct Live {
  static inline int count = 0;
  int v = 7;
  Live() { ++count; }
  Live(const Live& o) : v(o.v) { ++count; }
  ~Live() { --count; }
};

TEST(ComponentPool, ResetWhoseFillThrowsStillMakesEverySlot) {
  for (int at : {0, 2, 4}) {
    {
      ComponentPool<Live> p;
      int k = 0;
      // The exception must reach the caller, but only after the remaining slots have been made.
      // With a throw at 2, slots 0 and 1 hold 1 and slots 2 to 4 keep the default 7.
      EXPECT_THROW(p.reset(5,
                           [&](Live& slot) {
                             if (k++ == at) throw 1;
                             slot.v = 1;
                           }),
                   int);
      EXPECT_EQ(Live::count, 5);
      EXPECT_EQ(p.capacity, 5u);
      EXPECT_EQ(p.freeHead, -1);
      for (int i = 0; i < 5; i++) EXPECT_EQ(p[i].v, i < at ? 1 : 7) << "slot " << i << ", throw at " << at;
    }
    // The pool's destructor has run by now, and it must have destroyed all five instances exactly
    // once.
    EXPECT_EQ(Live::count, 0);
  }
}

TEST(ComponentPool, FourByteSlotsKeepAWorkingFreeList) {
  // Four bytes is just enough for the free link, which takes up the whole slot here.
  struct Marker {
    uint32_t marker = 0;
  };
  ComponentPool<Marker> p;
  adds(p, 4);
  p.release(2);
  p.release(0);
  EXPECT_EQ(adds(p, 3), (std::vector<int>{0, 2, 4}));
}

}  // namespace
