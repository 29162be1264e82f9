/*
 * Checks a slot-based contact list whose removed slots form a free list, threaded through the
 * records themselves and headed by firstFree. Freed slots are handed out again before the list
 * grows, and removal shifts no other contact's index. Copies own separate storage.
 */
#include "gen/collisionPairs.h"

#include <gtest/gtest.h>

#include "gen/gameobjWorldState.h"

namespace {

TEST(CollisionPairs, SlotsAreAppendedFreedAndReused) {
  CollisionPairs cp;
  EXPECT_EQ(cp.addContact(), 0);
  EXPECT_EQ(cp.addContact(), 1);
  cp.contacts[0].obj1 = 77;
  cp.contacts[0].flags = CollisionPairs::CONTACT_TOUCHING | CollisionPairs::CONTACT_MOVED;
  cp.removeContact(0);
  // A freed record carries CONTACT_FREE, and its obj0 field holds the index of the next free slot;
  // -1 marks the end.
  EXPECT_EQ(cp.contacts[0].flags & CollisionPairs::CONTACT_FREE, 1u);
  EXPECT_EQ(int(cp.contacts[0].obj0.id), -1) << "the end of the free list";
  // A negative index is ignored, so the free list still starts at slot 0.
  cp.removeContact(-1);
  EXPECT_EQ(cp.firstFree, 0);
  EXPECT_EQ(cp.addContact(), 0);
  EXPECT_EQ(cp.contacts[0].flags, 0u) << "word 8 cleared";
  EXPECT_EQ(cp.contacts[0].obj1.id, 77u) << "the other words keep their content";
  EXPECT_EQ(cp.firstFree, -1);
  EXPECT_EQ(cp.addContact(), 2);
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&cp.contacts[2]);
  for (int w = 0; w < 16; w++) EXPECT_EQ(words[w], 0u) << "appended records are zeroed, word " << w;
}

TEST(CollisionPairs, ACopyIsIndependentAndExactlySized) {
  CollisionPairs src;
  for (int i = 0; i < 5; i++) src.contacts[src.addContact()].proxy0 = i;
  src.removeContact(3);
  CollisionPairs copy(src);
  EXPECT_EQ(copy.contacts.num, 5);
  EXPECT_EQ(copy.contacts.cap, 5);
  EXPECT_EQ(copy.firstFree, 3);
  // Removing slot 1 and rewriting slot 4 in the copy must leave the source's records and free-list
  // head alone.
  copy.removeContact(1);
  copy.contacts[4].proxy0 = 99;
  EXPECT_EQ(src.contacts[1].flags, 0u);
  EXPECT_EQ(src.contacts[4].proxy0, 4);
  EXPECT_EQ(src.firstFree, 3);
}

TEST(CollisionPairs, AClonedStateHasItsOwnContacts) {
  GameObjWorldState s(nullptr);
  int c = s.getCollisionPairs()->addContact();
  GameObjWorldState* clone = new GameObjWorldState(s);
  EXPECT_EQ(clone->getCollisionPairs()->contacts.num, 1);
  clone->getCollisionPairs()->removeContact(c);
  EXPECT_EQ(s.getCollisionPairs()->contacts[c].flags, 0u);
  delete clone;
}

}  // namespace
