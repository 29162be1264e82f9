// Pair search, queries and the fat-box rules; built into both the eight-thread
// and the single-thread test programs, so the pairs are checked against the
// naive reference with either task count.
#include <gtest/gtest.h>

#include <cmath>

#include "bpTestUtil.h"
#include "misc/qy_random.h"
#include "wrappedBox.h"

namespace {

CollProxyData owner(uint32_t id) {
  CollProxyData d;
  d.obj = id;
  d.refCount = 1;
  return d;
}

// Gives one flag per node, tree nodes included, and skips the -1 entries left by removed proxies.
// Call it before collect_pairs, which empties the list.
std::vector<bool> dirty_flags(const BroadPhase& bp) {
  std::vector<bool> flags(bp.nodes.num, false);
  for (int e : bp.dirty)
    if (e != -1) flags[e] = true;
  return flags;
}

TEST(BroadPhasePairs, NoProxyAndOneProxyReportNothing) {
  BroadPhase bp;
  EXPECT_TRUE(collect_pairs(bp).empty());
  EXPECT_EQ(bp.root, -1);
  int id = bp.addProxy(box_xz(1, 1, 2, 2), owner(7));
  EXPECT_TRUE(collect_pairs(bp).empty());
  // A lone proxy is its own tree: the leaf serves as root and has no parent.
  EXPECT_EQ(bp.root, id);
  EXPECT_EQ(bp.nodes[id].parent, -1);
  EXPECT_EQ(bp.getProxyData(id)->obj, 7u);
}

TEST(BroadPhasePairs, TwoDirtyOverlappingProxiesAreReportedOnceInOrder) {
  BroadPhase bp;
  int a = bp.addProxy(box_xz(10, 10, 12, 12), owner(1));
  bp.addProxy(box_xz(100, 100, 101, 101), owner(2));
  int c = bp.addProxy(box_xz(11, 11, 13, 13), owner(3));
  // Both proxies are dirty already from being added. Touching them again, higher id first, must
  // neither repeat the pair nor turn its order round.
  bp.touchProxy(c);
  bp.touchProxy(a);
  EXPECT_EQ(collect_pairs(bp), (PairSet{{a, c}}));
  EXPECT_TRUE(bp.testOverlap(a, c));
  EXPECT_FALSE(bp.testOverlap(a, 1));
  EXPECT_TRUE(bp.dirty.empty());
  EXPECT_TRUE(collect_pairs(bp).empty()) << "nothing is dirty any more";
}

TEST(BroadPhasePairs, FatBoxesKeepSmallMovesCleanButMovingProxiesFindStaticOnes) {
  BroadPhase bp;
  int moving = bp.addProxy(box_xz(10, 10, 11, 11), owner(1));
  int still = bp.addProxy(box_xz(20, 10, 21, 11), owner(2));
  collect_pairs(bp);
  // The fat margin is 0.1, so the stored box spans x 9.9 to 11.1 and still holds the new maximum
  // of 11.05.
  bp.moveProxy(moving, box_xz(10.05f, 10, 11.05f, 11), make_vec4(0.05f, 0, 0, 0));
  EXPECT_TRUE(bp.dirty.empty()) << "still inside its fat box";
  bp.moveProxy(moving, box_xz(19.5f, 10, 20.5f, 11), make_vec4(1, 0, 0, 0));
  EXPECT_EQ(collect_pairs(bp), (PairSet{{moving, still}}));
  // Stretched by twice the move ahead: the next step's move stays clean.
  EXPECT_NEAR(bp.nodes[moving].box[2], 20.5f + 0.1f + 2.0f, 1e-4f);
  // The stored maximum is now 20.5 + 0.1 + 2 = 22.6, so a box ending at 21.5 fits.
  bp.moveProxy(moving, box_xz(20.5f, 10, 21.5f, 11), make_vec4(1, 0, 0, 0));
  EXPECT_TRUE(bp.dirty.empty());
}

TEST(BroadPhasePairs, RemovedProxiesAreNeverReported) {
  BroadPhase bp;
  int a = bp.addProxy(box_xz(5, 5, 6, 6), owner(1));
  collect_pairs(bp);
  int added = bp.addProxy(box_xz(5, 5, 6, 6), owner(2));
  // Removed before any updatePairs, this proxy was dirty but never in the tree; the next add may
  // take over its slot.
  bp.removeProxy(added);
  int twice = bp.addProxy(box_xz(5, 5, 6, 6), owner(3));
  collect_pairs(bp);
  // The move leaves the fat box and the touch follows it, so the proxy is marked dirty in two ways
  // before it is removed.
  bp.moveProxy(twice, box_xz(5.5f, 7, 6.5f, 8), make_vec4(0, 0, 0, 0));
  bp.touchProxy(twice);
  bp.touchProxy(a);
  bp.removeProxy(twice);
  for (int e : bp.dirty) EXPECT_NE(e, twice);
  EXPECT_TRUE(collect_pairs(bp).empty());
  // An id of -1 is accepted, unlike a free slot, which is fatal.
  bp.removeProxy(-1);
}

TEST(BroadPhasePairs, AFreedSlotIsReusedAndTheTreeEmpties) {
  BroadPhase bp;
  int a = bp.addProxy(box_xz(5, 5, 6, 6), owner(1));
  collect_pairs(bp);
  bp.removeProxy(a);
  collect_pairs(bp);
  EXPECT_EQ(bp.root, -1);
  EXPECT_EQ(bp.addProxy(box_xz(50, 50, 51, 51), owner(2)), a);
}

TEST(BroadPhasePairs, RemovingAFreeSlotIsFatal) {
  BroadPhase bp;
  int a = bp.addProxy(box_xz(5, 5, 6, 6), owner(1));
  bp.removeProxy(a);
  EXPECT_EXIT(bp.removeProxy(a), ::testing::ExitedWithCode(100), "failed ASSERT\\(!nodes\\[id\\].isFree\\)");
}

TEST(BroadPhasePairs, ProxiesAcrossTheSeamPair) {
  BroadPhase bp;
  // The world is 512 wide. Widened by 0.1, the box starts at -0.15 and is stored as 511.85 to
  // 512.6, in one piece past the seam. The right box, 0.2 to 1.1, meets it as 512.2 to 513.1; the
  // far one ends at 512.0, which reaches the left box but not the right one.
  int left = bp.addProxy(box_xz(-0.05f, 3, 0.5f, 4), owner(1));
  EXPECT_NEAR(bp.nodes[left].box[0], 511.85f, 1e-4f);
  EXPECT_GT(bp.nodes[left].box[2], 512.0f);
  int right = bp.addProxy(box_xz(0.3f, 3.5f, 1.0f, 4.5f), owner(2));
  int far = bp.addProxy(box_xz(511.0f, 3, 511.9f, 4), owner(3));
  EXPECT_EQ(collect_pairs(bp), (PairSet{{left, right}, {left, far}}));
}

// NaN and infinite boxes overlap nothing and must not hide other proxies from the
// tree (a NaN in a union box would cut off its whole subtree).
TEST(BroadPhasePairs, NonFiniteBoxesOverlapNothing) {
  const float nan = std::nanf(""), inf = INFINITY;
  BroadPhase bp;
  std::vector<int> bad;
  // The finite boxes are 1 wide and 3 apart, so they never pair with each other. The last ends at
  // 448, inside the probe's 0 to 450, so the probe must find all 150 of them.
  for (int i = 0; i < 150; i++) {
    bp.addProxy(box_xz(3.0f * float(i), 7, 3.0f * float(i) + 1.0f, 8), owner(1));
    if (i % 3 == 0) bad.push_back(bp.addProxy(box_xz(nan, 7, nan, 8), owner(2)));
    if (i % 7 == 0) bad.push_back(bp.addProxy(box_xz(-inf, -inf, inf, inf), owner(3)));
  }
  int probe = bp.addProxy(box_xz(0, 7, 450, 8), owner(4));
  PairSet got = collect_pairs(bp);
  for (auto [a, b] : got)
    for (int x : bad) EXPECT_TRUE(a != x && b != x);
  int withProbe = 0;
  for (auto [a, b] : got) withProbe += a == probe || b == probe;
  EXPECT_EQ(withProbe, 150);
}

TEST(BroadPhaseQuery, FindsObjectsPastTheSeamAndStopsWhenAsked) {
  BroadPhase bp;
  int past = bp.addProxy(box_xz(0.5f, 10, 1.0f, 11), owner(1));
  bp.addProxy(box_xz(200, 10, 201, 11), owner(2));
  for (int i = 0; i < 5; i++) bp.addProxy(box_xz(300, 10, 301, 11), owner(3));
  collect_pairs(bp);
  std::vector<int> found;
  // Past the seam the query's 512 to 513 is x 0 to 1, where the first proxy lies.
  bp.query(box_xz(510, 10, 513, 12), [&](int id) {
    found.push_back(id);
    return true;
  });
  EXPECT_EQ(found, std::vector<int>{past});
  int calls = 0;
  // Five proxies match, but returning false on the second call ends the search.
  bp.query(box_xz(299, 9, 302, 12), [&](int) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}

// Random adds, moves (small and large), touches and removals, with some proxies
// crossing the seam; after every call the pairs equal the naive reference.
TEST(BroadPhasePairs, RandomRunMatchesTheNaiveReference) {
  // The fixed seed makes a failing round repeatable.
  uint64_t rnd = 0x1234567;
  auto u = [&] { return RndGen::frand(rnd); };
  auto random_box = [&] {
    float x = 520 * u() - 4, z = 520 * u() - 4, w = 0.5f + 5 * u(), h = 0.5f + 5 * u();
    return box_xz(x, z, x + w, z + h);
  };
  BroadPhase bp;
  std::vector<int> live;
  for (int i = 0; i < 3000; i++) live.push_back(bp.addProxy(random_box(), owner(uint32_t(i + 2))));
  for (int round = 0; round < 12; round++) {
    for (int k = 0; k < 300; k++) {
      int slot = int(u() * float(live.size()));
      int id = live[slot];
      float r = u();
      if (r < 0.5f) {
        __m128 move = make_vec4(2 * u() - 1, 2 * u() - 1, 0, 0);
        bp.moveProxy(id, random_box(), move);
      } else if (r < 0.6f) {
        bp.touchProxy(id);
      } else if (r < 0.8f) {
        // Touching first leaves a dirty entry for a proxy that is then removed. The new id
        // replaces the old one in live, so later steps never use a freed slot.
        bp.touchProxy(id);
        bp.removeProxy(id);
        live[slot] = bp.addProxy(random_box(), owner(9));
      } else {
        // This starts from the stored fat box, so a shift of 0.3 already sticks out of it and the
        // node is refitted.
        __m128 b = bp.nodes[id].box;
        bp.moveProxy(id, b + make_vec4(0.3f, 0, 0.3f, 0), make_vec4(0.3f, 0, 0, 0));
      }
    }
    // The reference has to be computed first, since collect_pairs uses up the dirty list it is
    // built from.
    PairSet expected = naive_pairs(bp, dirty_flags(bp));
    ASSERT_EQ(collect_pairs(bp), expected) << "round " << round;
  }
}

}  // namespace
