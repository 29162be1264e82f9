/*
 * Checks the byte record that maps each component of an entity class to its column. Byte 0 holds
 * the number of components and byte 1 + i the column of component i, counted from 1, with 0 for an
 * absent one. create() fills the record from a builder's component mask; matches(), mask() and
 * matchMask() go the other way, from the bytes back to the set.
 */
#include "ecs/qy_entityClass.h"

#include <gtest/gtest.h>

namespace {

// A record asks no more of a builder than its component mask, so a bare mask is enough here.
struct FakeBuilder {
  uint64_t bits;
  uint64_t componentBits() const { return bits; }
};

uint64_t bits_of(std::initializer_list<int> components) {
  uint64_t b = 0;
  // The 1 is widened before the shift because component numbers go up to 43, past the width of an
  // int.
  for (int c : components) b |= uint64_t(1) << c;
  return b;
}

TEST(EntityClassRecord, ColumnsFollowComponentOrder) {
  struct Case {
    std::initializer_list<int> components;
    int count;
    std::vector<std::pair<int, int>> columns;  // (component, column)
  } cases[] = {
      {{}, 0, {}},
      {{0, 38, 42}, 3, {{0, 1}, {38, 2}, {42, 3}}},  // Actor, Transform, Weapon
      {{43}, 1, {{43, 1}}},
      {{5, 1, 20}, 3, {{1, 1}, {5, 2}, {20, 3}}},
  };
  for (const Case& c : cases) {
    FakeBuilder b{bits_of(c.components)};
    EntityClassRecord<44> rec;
    // Dirty bytes show that create() writes the entire record; a byte left alone would count as a
    // column below.
    memset(rec.bytes, 0xAA, sizeof rec.bytes);
    rec.create(&b);
    EXPECT_EQ(rec.bytes[0], c.count);
    int nonZero = 0;
    for (int i = 0; i < 44; i++) nonZero += rec.bytes[1 + i] != 0;
    EXPECT_EQ(nonZero, c.count);
    for (auto [component, column] : c.columns) EXPECT_EQ(rec.column(component), column);
    EXPECT_TRUE(rec.matches(&b));
  }
}

TEST(EntityClassRecord, MatchesOnlyTheSameSet) {
  FakeBuilder atw{bits_of({0, 38, 42})};
  EntityClassRecord<44> rec;
  rec.create(&atw);
  // A subset, a superset, the empty set and a different set of the same size.
  for (uint64_t other : {bits_of({0, 38}), bits_of({0, 38, 42, 43}), bits_of({}), bits_of({1, 38, 42})}) {
    FakeBuilder b{other};
    EXPECT_FALSE(rec.matches(&b)) << other;
  }
}

TEST(EntityClassRecord, MatchIgnoresTheCountByte) {
  FakeBuilder b{bits_of({3, 4})};
  EntityClassRecord<44> rec;
  rec.create(&b);
  EntityClassRecord<44> altered = rec;
  altered.bytes[0] = 9;
  EXPECT_TRUE(altered.matches(&b));
  EXPECT_FALSE(altered == rec);  // whole-record equality sees it
}

}  // namespace

namespace {

TEST(EntityClassRecord, MaskIsTheSetOfComponents) {
  for (uint64_t bits : {uint64_t(0), bits_of({0, 43}), bits_of({1, 2, 3, 30})}) {
    FakeBuilder b{bits};
    EntityClassRecord<44> rec;
    rec.create(&b);
    EXPECT_EQ(rec.mask(), bits);
  }
}

}  // namespace

namespace {

TEST(EntityClassRecord, MatchMaskFlagsRecordsNoBuilderMakes) {
  FakeBuilder b{bits_of({0, 38})};
  EntityClassRecord<44> rec;
  rec.create(&b);
  EXPECT_EQ(rec.matchMask(), b.bits);
  EntityClassRecord<44> swapped = rec;  // columns out of order
  // Components 0 and 38 trade columns, so the set is unchanged and only the order is wrong.
  swapped.bytes[1] = 2;
  swapped.bytes[39] = 1;
  EntityClassRecord<44> miscounted = rec;
  miscounted.bytes[0] = 5;
  for (const EntityClassRecord<44>& odd : {swapped, miscounted}) {
    // Bit 63 lies above the 44 components, so a flagged mask cannot equal one made from them.
    EXPECT_EQ(odd.matchMask(), b.bits | uint64_t(1) << 63);
  }
}

}  // namespace
