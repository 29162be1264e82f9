// Ids and classes are process-wide: tests that need a fresh process run their
// body as a death-test child, which the "threadsafe" style starts anew.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gen/gameobjWorldState.h"

namespace {

using ::testing::ExitedWithCode;
using World = _EntityWorld<GameObj>;

// The style must be set before EXPECT_EXIT runs, so it is done here for each test of the fixture.
struct ThreadsafeDeathTests : ::testing::Test {
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Earlier tests in this process may have drawn ids, so the first two are only predictable in a new
// child. The child reports the result through its exit code, 0 for a match.
TEST_F(ThreadsafeDeathTests, FirstIdsOfAProcessAreTwoAndThree) {
  EXPECT_EXIT(
      {
        uint32_t a = World::newEntityId();
        GameObj b;
        uint32_t c = b.newId();
        _Exit(a == 2 && c == 3 && b.id == 3u ? 0 : 1);
      },
      ExitedWithCode(0), "");
}

TEST(EntityIds, CounterWrapsPastZeroAndOne) {
  uint32_t saved = World::nextEntityId.load();
  // The counter is shared by the whole process, so it is saved first and put back at the end. From
  // 0xFFFFFFFE two draws reach the top, and the next one passes over 0 and 1 to return 2.
  World::nextEntityId.store(0xFFFFFFFEu);
  EXPECT_EQ(World::newEntityId(), 0xFFFFFFFEu);
  EXPECT_EQ(World::newEntityId(), 0xFFFFFFFFu);
  EXPECT_EQ(World::newEntityId(), 2u);
  EXPECT_EQ(World::newEntityId(), 3u);
  World::nextEntityId.store(saved);
}

// A block never holds 0 or 1: one that would is dropped where the counter wraps.
TEST(EntityIds, BlocksAreConsecutiveAndSkipZeroAndOne) {
  struct Case {
    uint32_t counter, n, first, next;
  };
  // The second row ends exactly at 0xFFFFFFFF, so the block is kept and the counter wraps to 0. In
  // the fourth, 0 and 1 are dropped as a block and 2, 3 are returned, leaving 4.
  const Case cases[] = {
      {100, 3, 100, 103},
      {0xFFFFFFFDu, 3, 0xFFFFFFFDu, 0},
      {0xFFFFFFFEu, 3, 4, 7},  // FE, FF, 0 dropped; then 1, 2, 3 dropped
      {0, 2, 2, 4},
      {1, 1, 2, 3},
  };
  uint32_t saved = World::nextEntityId.load();
  for (const Case& c : cases) {
    World::nextEntityId.store(c.counter);
    EXPECT_EQ(World::newEntityIds(c.n), c.first) << c.counter;
    EXPECT_EQ(World::nextEntityId.load(), c.next) << c.counter;
  }
  World::nextEntityId.store(saved);
}

TEST(EntityIds, ConcurrentDrawsAreDistinct) {
  constexpr int kThreads = 4, kDraws = 10000;
  std::vector<std::vector<uint32_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      // Each thread appends to its own vector, and the outer one got its full size before the
      // threads started, so no lock is needed.
      for (int i = 0; i < kDraws; i++) drawn[t].push_back(World::newEntityId());
    });
  for (auto& th : threads) th.join();
  std::vector<uint32_t> all;
  for (auto& d : drawn) all.insert(all.end(), d.begin(), d.end());
  // Sorting brings equal ids together, so one pass over neighbours finds a duplicate among the
  // 40000 draws.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(EntityClasses, ClassRecordOfActorTransformWeapon) {
  GameObj b;
  b.compActor = new Actor;
  b.compTransform = new Transform;
  b.compWeapon = new Weapon;
  uint32_t c = World::getClass(&b);
  const GameObjClass& rec = World::classes[c];
  for (int i = 0; i < 45; i++) {
    // Byte 0 counts the components; byte 1 + INDEX holds the component's column, counted from 1 in
    // index order, or 0 if absent. Transform has INDEX 38, so byte 39 holds 2, after Actor's 1 and
    // before Weapon's 3.
    int expect = i == 0 ? 3 : i == 1 ? 1 : i == 39 ? 2 : i == 43 ? 3 : 0;
    EXPECT_EQ(rec.bytes[i], expect) << "byte " << i;
  }
  EXPECT_EQ(World::getClass(&b), c);
  EXPECT_EQ(World::findClass(&b), int(c));
}

TEST(EntityClasses, SameTypesShareAClassWhateverTheValues) {
  GameObj a, b;
  a.compHealth = new Health;
  b.compHealth = new Health;
  b.compHealth->cur = 42;
  EXPECT_EQ(World::getClass(&a), World::getClass(&b));
}

TEST(EntityClasses, EmptyBuilderHasAValidClass) {
  GameObj e;
  const GameObjClass& rec = World::classes[World::getClass(&e)];
  for (uint8_t byte : rec.bytes) EXPECT_EQ(byte, 0);
}

TEST(EntityClasses, RacingThreadsAppendOneRecord) {
  constexpr int kThreads = 8;
  // The count can rise by one only if no earlier test in this process registered Castle, MapArrow
  // and VolcanoSource together; keep this combination unique to this test.
  uint32_t before = World::numClasses.load();
  std::vector<uint32_t> got(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      GameObj b;
      b.compCastle = new Castle;
      b.compMapArrow = new MapArrow;
      b.compVolcanoSource = new VolcanoSource;
      ready++;
      // Spinning until all builders are ready makes the getClass calls overlap as closely as
      // possible.
      while (ready.load() < kThreads) {
      }
      got[t] = World::getClass(&b);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(World::numClasses.load(), before + 1);
  // The new record lands at the old count, and the threads that lost the race must get that same
  // index.
  for (uint32_t c : got) EXPECT_EQ(c, before);
}

TEST(EntityClasses, AddClassFindsEqualRecordsAndAppendsNewOnes) {
  GameObj b;
  b.compSensor = new Sensor;
  uint32_t c = World::getClass(&b);
  // A copy, not a reference, because byte 0 is changed below and the registered record must stay
  // as it is.
  GameObjClass rec = World::classes[c];
  uint32_t n = World::numClasses.load();
  EXPECT_EQ(World::addClass(rec), c);
  EXPECT_EQ(World::numClasses.load(), n);
  rec.bytes[0] = 7;  // a saved record with a different count byte is a record of its own
  EXPECT_EQ(World::addClass(rec), n);
  EXPECT_EQ(World::numClasses.load(), n + 1);
}

TEST_F(ThreadsafeDeathTests, The1025thClassIsFatal) {
  EXPECT_EXIT(
      {
        GameObjWorldState state(nullptr);
        GameObj known;
        known.compMoving = new Moving;
        state.add(&known);
        for (uint32_t i = World::numClasses.load(); i < 1024; i++) {
          // Spreading i over two bytes keeps the filler records distinct, for example 300 gives 44
          // and 1. An equal record would be found instead of appended and the table would not fill
          // up. Byte 0 stays 0, unlike in the record of a builder that has components.
          GameObjClass rec{};
          rec.bytes[1] = uint8_t(i);
          rec.bytes[2] = uint8_t(i >> 8);
          rec.bytes[3] = 1;
          World::addClass(rec);
        }
        GameObj again;
        again.compMoving = new Moving;
        state.add(&again);  // an existing class still works
        GameObj fresh;
        fresh.compTreeFoliage = new TreeFoliage;
        state.add(&fresh);
      },
      ExitedWithCode(100), "^\n\nToo many entity classes \\(1024\\)\n");
}

}  // namespace

namespace {

TEST(EntityClasses, ASavedRecordWithColumnsOutOfOrderNeverMatchesABuilder) {
  GameObjClass odd{};
  odd.bytes[0] = 2;
  // Burnable has the lower index, so a builder gives it column 1 and Castle column 2; this record
  // has them swapped.
  odd.bytes[1 + Burnable::INDEX] = 2;
  odd.bytes[1 + Castle::INDEX] = 1;
  uint32_t oddIndex = World::addClass(odd);
  GameObj b;
  b.compBurnable = new Burnable;
  b.compCastle = new Castle;
  uint32_t c = World::getClass(&b);
  EXPECT_NE(c, oddIndex);
  EXPECT_EQ(World::classes[c].column(Burnable::INDEX), 1);
  // The odd record can still be found by its own bytes after the regular one was added.
  EXPECT_EQ(World::addClass(odd), oddIndex);
}

}  // namespace
