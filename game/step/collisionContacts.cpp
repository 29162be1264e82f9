/*
 * Looks up both objects of a contact and accepts it only if they still carry the components its
 * kind needs.
 */
#include "collisionContacts.h"

namespace {

bool handles_live(GameObj_Stored a, GameObj_Stored b, const CollisionPairs::Contact& c) {
  if (!a.row || !b.row) return false;
  if ((c.kind & 0xffff) == CollisionPairs::KIND_SENSOR) return a.getSensor() != nullptr;
  return a.getPhysBody() && b.getPhysBody();
}

}  // namespace

bool contact_objects_live(GameObjWorldState& state, const CollisionPairs::Contact& c) {
  return handles_live(state.getGameObj(c.obj0), state.getGameObj(c.obj1), c);
}

GameObj_Stored live_contact_partner(GameObjWorldState& state, const CollisionPairs::Contact& c, GameObjId self) {
  GameObj_Stored a = state.getGameObj(c.obj0), b = state.getGameObj(c.obj1);
  if (!handles_live(a, b, c)) return GameObj_Stored{};
  // Any self other than obj0 is taken to be obj1, so callers must pass one of the two.
  return c.obj0 == self ? b : a;
}
