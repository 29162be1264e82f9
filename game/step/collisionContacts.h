// What both collision tasks ask of a contact before they use it.
#pragma once

#include "gen/gameobjWorldState.h"

// Whether the contact still names live objects: for a sensor contact the
// sensor's owner and the other object, for any other kind two objects that both
// carry a PhysBody. A pair whose object was removed in this step is skipped, never
// read through.
bool contact_objects_live(GameObjWorldState& state, const CollisionPairs::Contact& c);
// The other object of a contact of `self` when contact_objects_live holds; a
// handle without a row otherwise. Both objects are looked up once.
GameObj_Stored live_contact_partner(GameObjWorldState& state, const CollisionPairs::Contact& c, GameObjId self);
