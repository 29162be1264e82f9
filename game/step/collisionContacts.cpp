#include "collisionContacts.h"

bool contact_objects_live(GameObjWorldState& state, const CollisionPairs::Contact& c) {
  GameObj_Stored a = state.getGameObj(c.obj0), b = state.getGameObj(c.obj1);
  if (!a.row || !b.row) return false;
  if ((c.kind & 0xffff) == CollisionPairs::KIND_SENSOR) return a.getSensor() != nullptr;
  return a.getPhysBody() && b.getPhysBody();
}
