// The objects an action reads and writes live in the state the step is building.
#pragma once

#include "gen/gameobjWorldState.h"

inline GameObj_Stored ik_object(GameObjId id) {
  return new_state ? new_state->getGameObj(id) : GameObj_Stored{};
}
inline Transform* ik_transform(GameObjId id) { return ik_object(id).getTransform(); }
