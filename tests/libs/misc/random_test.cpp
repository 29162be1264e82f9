/*
 * Checks the random generator against a reference that steps through the same sequence, first on
 * local states and then on the shared game_rnd_seed. Apart from the range and spread checks,
 * results must match exactly, since any change in the draws changes whatever is generated from a
 * seed.
 */
#include "misc/qy_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Reference generator written from the published xorshift64* recipe.
struct RefGen {
  uint64_t x;
  uint64_t next() {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    // Keeps the low 64 bits of the product. The multiplied value is only the output; x itself
    // moves on unmultiplied.
    return uint64_t((unsigned __int128)x * 0x2545F4914F6CDD1Dull);
  }
};

TEST(RndGen, MatchesReferenceSequence) {
  for (uint64_t seed : {1ull, 12345ull, 0x8000000000000000ull, 0xDEADBEEFCAFEF00Dull}) {
    RefGen ref{seed};
    // One state per function, so in each round all of them make the same draw as the reference.
    uint64_t s64 = seed, s32 = seed, sf = seed, ss = seed, sr = seed;
    for (int i = 0; i < 1000; i++) {
      uint64_t out = ref.next();
      uint32_t lo = uint32_t(out);
      ASSERT_EQ(RndGen::next64(s64), out);
      ASSERT_EQ(s64, ref.x);
      // The low word of the output only depends on the low word of the state.
      ASSERT_EQ(RndGen::next32(s32), uint32_t(uint32_t(ref.x) * 0x4F6CDD1Du));
      ASSERT_EQ(RndGen::frand(sf), float(ldexp(double(lo & 0x7FFFFF), -23)));
      // The same 23 bits scaled to [-1, 1): 0x400000 gives 0.5 in frand and 0 here.
      ASSERT_EQ(RndGen::frandSigned(ss), float(ldexp(double(lo & 0x7FFFFF), -22) - 1.0));
      // The bounds may come in either order. From -20 to 10 there are 31 values, so a draw of 2^31
      // gives 15 and the result -5.
      ASSERT_EQ(RndGen::range(sr, 10, -20), -20 + int((uint64_t(lo) * 31) >> 32));
    }
  }
}

TEST(RndGen, Ranges) {
  uint64_t s = 99;
  for (int i = 0; i < 2000; i++) {
    ASSERT_EQ(RndGen::range(s, 5, 5), 5);
    int r = RndGen::range(s, 7, 3);
    ASSERT_TRUE(r >= 3 && r <= 7) << r;
    float f = RndGen::frand(s), g = RndGen::frandSigned(s);
    ASSERT_TRUE(f >= 0.0f && f < 1.0f);
    ASSERT_TRUE(g >= -1.0f && g < 1.0f);
  }
  int seen[5] = {};
  for (int i = 0; i < 5000; i++) seen[RndGen::range(s, 3, 7) - 3]++;
  // An even spread gives 1000 each, so 850 leaves room for chance.
  for (int n : seen) EXPECT_GT(n, 850);
  EXPECT_EQ(RndGen::range(s, INT32_MIN, INT32_MIN), INT32_MIN);
  // The whole int range: d = 2^32, so the draw itself is the offset.
  uint64_t copy = s;
  // Draws from a copy, so s still has the same draw ahead of it.
  int64_t offset = RndGen::next32(copy);
  EXPECT_EQ(RndGen::range(s, INT32_MAX, INT32_MIN), int(INT32_MIN + offset));
}

TEST(RndGen, GlobalStateAndRndRange) {
  game_rnd_seed = 777;
  RefGen ref{777};
  for (int i = 0; i < 100; i++) EXPECT_EQ(rnd_range(0, 9), int((uint64_t(uint32_t(ref.next())) * 10) >> 32));
  // The equal end state shows that each call used exactly one draw.
  EXPECT_EQ(game_rnd_seed.load(), ref.x);
}

// Concurrent draws from the shared state hand out exactly the draws of the
// single-threaded sequence, each once.
TEST(RndGen, SharedStateNeverRepeatsADraw) {
  const int threads = 4, per_thread = 20000;
  game_rnd_seed = 4242;
  std::vector<std::vector<uint64_t>> got(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] {
      // Each thread fills only its own vector; the seed is the one thing they all change.
      for (int i = 0; i < per_thread; i++) got[t].push_back(RndGen::next64(game_rnd_seed));
    });
  for (auto& th : pool) th.join();
  std::vector<uint64_t> all, expect;
  for (auto& g : got) all.insert(all.end(), g.begin(), g.end());
  RefGen ref{4242};
  for (int i = 0; i < threads * per_thread; i++) expect.push_back(ref.next());
  // Threads interleave in no fixed order, so both lists are sorted before comparing.
  std::sort(all.begin(), all.end());
  std::sort(expect.begin(), expect.end());
  EXPECT_EQ(all, expect);
  EXPECT_EQ(game_rnd_seed.load(), ref.x);
}

}  // namespace
