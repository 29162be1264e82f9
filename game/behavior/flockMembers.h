// The objects a flock looks its neighbours up among: every object of a state
// with both an Actor and a Transform, by id. Built once per layout of the state
// (so once a step for the step's state) and kept per thread.
#pragma once

#include "gen/gameobjWorldState.h"

struct FlockMember {
  Actor* actor = nullptr;  // both null when the id names no object with both
  Transform* transform = nullptr;
};

FlockMember find_flock_member(GameObjWorldState& s, GameObjId id);
