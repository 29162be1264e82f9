// Tables: sizes, growth and shrink, chains with guest relocation, key rules,
// ownership of keys and values, and a randomized run against a model.
#include "zell/runtime/zellTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "zellTestVM.h"

namespace {

// Drives the hash table through inserts, lookups, removals and resizes. Entries live in one slot
// array of power-of-two size; a key whose main slot is taken goes to the slot at lastFree and is
// linked through next. lastFree starts at the last slot and moves down, and an insert that leaves
// it nowhere to go doubles the array. expect_consistent checks the links, while reference counts
// and free cells show that keys and values are let go.
ZellDynamic I(int v) { return ZellDynamic::fromInt(v); }

// Every key is reachable from its main position and count matches the keys.
void expect_consistent(ZellTable* t) {
  int keys = 0;
  for (uint32_t i = 0; i < t->size; i++) {
    ZellTableSlot* s = t->slot(i);
    if (s->key.isNull()) continue;
    keys++;
    // Comparing the slot, not just success, also catches a second copy of the same key.
    EXPECT_EQ(t->find(s->key), s) << "slot " << i;
  }
  EXPECT_EQ(keys, t->count);
  EXPECT_TRUE(t->lastFree->key.isNull());
}

// Sizes round up to a power of two with a floor of 4, so 5 gives 8 and 9 gives 16; zero and
// negative requests get the floor.
TEST(ZellTable, NewTableSizes) {
  TestVM t;
  struct Case {
    int initial;
    uint32_t size;
  } cases[] = {{0, 4}, {-1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}};
  for (const Case& c : cases) {
    ZellTable* tab = t.vm->newTable(c.initial);
    EXPECT_EQ(tab->size, c.size) << c.initial;
    EXPECT_EQ(tab->count, 0);
    EXPECT_EQ(tab->kind, uint32_t(RST_TABLE));
    EXPECT_EQ(tab->lastFree.get(), tab->slot(c.size - 1));
    tab->delRef();
  }
}

TEST(ZellTable, GrowsWhenTheLastFreeSlotIsTakenAndShrinksAtAQuarter) {
  TestVM t;
  ZellTable* tab = t.vm->newTable(5);
  for (int k = 0; k < 7; k++) ASSERT_TRUE(tab->newSlot(I(k), I(k * 10)));
  EXPECT_EQ(tab->size, 8u);
  // Keys 0 to 6 sit in slots 0 to 6 and leave slot 7 to lastFree. Key 7 takes it, no free slot
  // remains below, and the table grows at once so that lastFree can rest on a free slot again.
  ASSERT_TRUE(tab->newSlot(I(7), I(70)));
  EXPECT_EQ(tab->size, 16u);
  EXPECT_EQ(tab->count, 8);
  for (int k = 8; k < 12; k++) ASSERT_TRUE(tab->newSlot(I(k), I(k * 10)));
  for (int k = 0; k < 7; k++) ASSERT_TRUE(tab->remove(I(k)));
  EXPECT_EQ(tab->count, 5);
  EXPECT_EQ(tab->size, 16u);
  // Four keys in 16 slots is a quarter, which triggers the shrink to 8; with five left the size
  // stayed.
  ASSERT_TRUE(tab->remove(I(7)));
  EXPECT_EQ(tab->count, 4);
  EXPECT_EQ(tab->size, 8u);
  for (int k = 8; k < 12; k++) {
    ZellDynamic v;
    ASSERT_TRUE(tab->get(I(k), &v));
    EXPECT_EQ(v.toInt(), k * 10);
  }
  expect_consistent(tab);
  tab->delRef();
}

// Key 4 collides with key 0 and goes to the free slot 3; key 3 then claims its
// main position, and the guest moves to the next free slot.
TEST(ZellTable, GuestRelocationOnCollidingKeys) {
  TestVM t;
  ZellTable* tab = t.vm->newTable(0);
  ZellDynamic v4 = t.str("four");
  ASSERT_TRUE(tab->newSlot(I(0), I(100)));
  ASSERT_TRUE(tab->newSlot(I(4), v4));
  EXPECT_EQ(tab->slot(3)->key.toInt(), 4);
  EXPECT_EQ(tab->slot(0)->next.get(), tab->slot(3));
  ASSERT_TRUE(tab->newSlot(I(3), I(300)));
  EXPECT_EQ(tab->slot(3)->key.toInt(), 3);
  EXPECT_EQ(tab->slot(3)->next.get(), nullptr);
  EXPECT_EQ(tab->slot(2)->key.toInt(), 4);
  EXPECT_TRUE(tab->slot(2)->value == v4);
  // Slot 0 must be relinked when key 4 moves, or a lookup of 4 would follow the old link to key 3
  // and miss it.
  EXPECT_EQ(tab->slot(0)->next.get(), tab->slot(2));
  EXPECT_EQ(tab->lastFree.get(), tab->slot(1));
  EXPECT_EQ(v4.ptr<ZellString>()->refCount, 2);  // moved, not copied
  for (int k : {0, 3, 4}) {
    ZellDynamic v;
    EXPECT_TRUE(tab->get(I(k), &v)) << k;
  }
  expect_consistent(tab);
  tab->delRef();
  EXPECT_EQ(v4.ptr<ZellString>()->refCount, 1);
}

TEST(ZellTable, KeyRules) {
  TestVM t;
  ZellTable* tab = t.vm->newTable(0);
  ZellDynamic arr = TestVM::ref(ZT_ARRAY, t.vm->newArray(0));
  ZellDynamic inner = TestVM::ref(ZT_TABLE, t.vm->newTable(0));
  ZellDynamic v;
  struct Case {
    ZellDynamic key;
    bool accepted;
  } cases[] = {{arr, false}, {inner, false}, {ZellDynamic(), false}, {t.vec(1, 1, 1, 1), false},
               {I(1), true}, {ZellDynamic::fromFloat(1.0f), true}, {ZellDynamic::fromBool(true), true},
               {entity_id(1), true}, {t.str("k"), true}, {t.str(""), true}};
  for (const Case& c : cases) {
    EXPECT_EQ(tab->newSlot(c.key, I(1)), c.accepted) << std::hex << c.key.tag;
    EXPECT_EQ(tab->get(c.key, &v), c.accepted) << std::hex << c.key.tag;
  }
  // The other two are "k" and the empty string. Lookup is stricter than ==, under which an int and
  // a float of the same value are equal.
  EXPECT_EQ(tab->count, 6);  // int 1, float 1.0, true and EntityId 1 are four keys
  EXPECT_TRUE(tab->get(t.str("k"), &v));  // another lookup of the same text
  // set assigns to an existing key and does not insert, so a refused key and an absent one both
  // give false.
  EXPECT_FALSE(tab->set(arr, I(2)));
  EXPECT_FALSE(tab->set(I(2), I(2)));
  EXPECT_TRUE(tab->set(I(1), I(2)));
  ASSERT_TRUE(tab->get(I(1), &v));
  EXPECT_EQ(v.toInt(), 2);
  EXPECT_EQ(tab->count, 6);
  tab->delRef();
}

TEST(ZellTable, ReferencesOfKeysAndValues) {
  TestVM t;
  t.vm->newString("warm", -1)->delRef();
  uint32_t before = t.freeCells();
  {
    ZellDynamic key = t.str("key"), value = t.str("value");
    ZellTable* tab = t.vm->newTable(0);
    ASSERT_TRUE(tab->newSlot(key, value));
    EXPECT_EQ(key.ptr<ZellString>()->refCount, 2);
    EXPECT_EQ(value.ptr<ZellString>()->refCount, 2);
    {
      ZellDynamic got;
      ASSERT_TRUE(tab->get(key, &got));
      EXPECT_EQ(value.ptr<ZellString>()->refCount, 3);
    }
    // Overwriting releases the old value, so only the local variable still holds it.
    ASSERT_TRUE(tab->newSlot(key, I(5)));  // an existing key is assigned
    EXPECT_EQ(value.ptr<ZellString>()->refCount, 1);
    EXPECT_EQ(tab->count, 1);
    ASSERT_TRUE(tab->newSlot(value, TestVM::ref(ZT_TABLE, t.vm->newTable(0))));
    EXPECT_FALSE(tab->remove(I(1)));
    EXPECT_TRUE(tab->remove(key));
    EXPECT_EQ(key.ptr<ZellString>()->refCount, 1);
    ZellTable* nested = t.vm->newTable(0);
    // ref adopts the one reference newTable gave, so tab must not be released separately; dropping
    // nested frees tab and what it holds.
    nested->newSlot(I(0), TestVM::ref(ZT_TABLE, tab));  // the nested table now owns tab
    nested->delRef();
  }
  EXPECT_EQ(t.freeCells(), before);
}

TEST(ZellTable, ClearHalvesTheSlotArray) {
  TestVM t;
  ZellDynamic s = t.str("s");
  ZellTable* tab = t.vm->newTable(16);
  for (int k = 0; k < 10; k++) tab->newSlot(I(k), s);
  EXPECT_EQ(s.ptr<ZellString>()->refCount, 11);
  tab->clear();
  EXPECT_EQ(tab->size, 8u);
  EXPECT_EQ(tab->count, 0);
  EXPECT_EQ(s.ptr<ZellString>()->refCount, 1);
  tab->clear();
  // The clear before this halved 8 to 4; this one stays at 4, the smallest size.
  tab->clear();
  EXPECT_EQ(tab->size, 4u);
  tab->delRef();
}

TEST(ZellTable, RandomizedAgainstModel) {
  TestVM t;
  t.vm->newString("warm", -1)->delRef();
  uint32_t before = t.freeCells();
  std::mt19937 rng(7);
  ZellTable* tab = t.vm->newTable(0);
  std::map<int, int> model;
  // Multiples of 3 become string keys and the rest int keys, so a model number maps to one table
  // key and both kinds share the slot array.
  auto key_of = [&](int k) { return k % 3 == 0 ? t.str(std::to_string(k).c_str()) : I(k); };
  for (int step = 0; step < 20000; step++) {
    int k = int(rng() % 300), r = int(rng() % 10);
    ZellDynamic key = key_of(k);
    if (r < 5) {
      ASSERT_TRUE(tab->newSlot(key, I(step)));
      model[k] = step;
    } else if (r < 8) {
      ASSERT_EQ(tab->remove(key), model.erase(k) == 1);
    } else {
      ZellDynamic v;
      bool found = tab->get(key, &v);
      ASSERT_EQ(found, model.count(k) == 1) << k;
      if (found) {
        ASSERT_EQ(v.toInt(), model[k]);
      }
    }
    ASSERT_EQ(tab->count, int(model.size()));
    if (step % 1000 == 0) expect_consistent(tab);
  }
  expect_consistent(tab);
  tab->delRef();
  EXPECT_EQ(t.freeCells(), before);
}

}  // namespace
