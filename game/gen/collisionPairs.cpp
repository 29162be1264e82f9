/*
 * Hands out contact slots by index, reusing the most recently freed slot first.
 */
#include "gen/collisionPairs.h"

int CollisionPairs::addContact() {
  if (firstFree == -1) {
    contacts.push();
    return contacts.num - 1;
  }
  int index = firstFree;
  Contact& c = contacts[index];
  firstFree = int(c.obj0.id);
  c.flags = 0;
  return index;
}

void CollisionPairs::removeContact(int index) {
  if (index == -1) return;
  Contact& c = contacts[index];
  // The link overwrites obj0, so read the contact's objects before removing it.
  c.obj0 = GameObjId(uint32_t(firstFree));
  c.flags |= CONTACT_FREE;
  firstFree = index;
}
