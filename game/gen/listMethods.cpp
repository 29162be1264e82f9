// The list-keeping operations of actors, perception and bodies.
#include "gen/gameobjWorldState.h"

namespace {

// Moves the last entry into the gap: the order is not kept.
template <class List, class T>
void swap_remove_first(List& list, const T& v) {
  int i = list.indexOf(v);
  if (i >= 0) list.eraseFast(i, 1);
}

}  // namespace

void ActorFields::moveToPos(__m128 p) {
  targetPos = p;
  targetDir = vzero();
}

void ActorFields::moveToPosDir(__m128 p, __m128 d) {
  targetPos = p;
  __m128 len = length3(d);
  // Scales d to unit length, so (3, 0, 4) becomes (0.6, 0, 0.8); a zero d stays zero rather than
  // being divided by zero.
  targetDir = getx(len) != 0.0f ? d / len : vzero();
}

void ActorFields::addPart(GameObjId id) { parts.push(id); }

void ActorFields::removePart(GameObjId id) {
  int i = parts.indexOf(id);
  if (i >= 0) parts.erase(i, 1);
}

int PerceptionFields::findPercEvent(int type, GameObjId obj, int start) const {
  // A negative start counts as 0. Passing the last result plus one finds the next match.
  for (int i = start > 0 ? start : 0; i < events.num; i++)
    if (events[i].type == type && events[i].obj == obj) return i;
  return -1;
}

void PerceptionFields::removePercEvent(int i) {
  // Later events move down one place, so indices found earlier beyond i are stale.
  if (i >= 0 && i < events.num) events.erase(i, 1);
}

void PerceptionFields::clearPercEvents() { events.eraseAll(); }

void PhysBodyFields::addExcluded(GameObjId id) {
  // Keeping ids unique lets removeExcluded drop just the first match.
  if (excluded.indexOf(id) < 0) excluded.push(id);
}

void PhysBodyFields::removeExcluded(GameObjId id) { swap_remove_first(excluded, id); }

void PhysBodyFields::removeContact(int key) {
  // A key of -1 is ignored, and an absent key changes nothing.
  if (key != -1) swap_remove_first(contacts, key);
}

void SensorFields::removeContact(int key) {
  if (key != -1) swap_remove_first(contacts, key);
}
