/*
 * Checks an array with fixed capacity: elements shift within it on insert and erase, new ones are
 * value-initialised, and exceeding the capacity or reading the back of an empty array is fatal.
 */
#include "cont/qy_staticArray.h"

#include <gtest/gtest.h>

namespace {

// Shaped like a perception event: value-initialised with importance 1.0.
struct Event {
  int id = 0;
  float importance = 1.0f;
};

TEST(StaticArray, InsertEraseShiftInPlace) {
  StaticArray<int, 8> a;
  int src[] = {1, 2, 3};
  a.append(3, src);
  // Opens two zeroed slots at index 1, giving 1, 0, 0, 2, 3; erasing the first three then leaves
  // 2, 3.
  a.insert(1, 2);
  EXPECT_EQ(a.num, 5);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(a[3], 2);
  a.erase(0, 3);
  ASSERT_EQ(a.num, 2);
  EXPECT_EQ(a[0], 2);
  EXPECT_EQ(a[1], 3);
  StaticArray<int, 8> b(a);
  EXPECT_EQ(b.num, 2);
  EXPECT_EQ(b.back(), 3);
}

TEST(StaticArray, ValueInitialisedElementsUseTheirDefaults) {
  StaticArray<Event, 32> a;
  a.resize(3);
  a[0].id = 10;
  a[1].id = 11;
  a[2].id = 12;
  a.erase(0, 1);
  EXPECT_EQ(a[0].id, 11);
  EXPECT_EQ(a[1].id, 12);
  // Index 2 was vacated by the erase and must come back with its defaults.
  a.resize(3);
  EXPECT_EQ(a[2].importance, 1.0f);
}

TEST(StaticArrayDeath, Overflow) {
  StaticArray<Event, 32> a;
  a.resize(32);
  EXPECT_EXIT(a.push(Event()), ::testing::ExitedWithCode(100), "qy_staticArray.h\\([0-9]+\\): failed ASSERT\\(num\\+n<=MAX_SIZE\\)");
  StaticArray<int, 2> e;
  EXPECT_EXIT(e.back(), ::testing::ExitedWithCode(100), "failed ASSERT\\(num>0\\)");
}

}  // namespace
