// The start of a step: the next state as a clone of `cur`, listed in its world,
// one step later, with the terrain pointers on its block and its land moved
// one step on from `cur`'s. Its fluid cells are left for the fluid step.
#pragma once

#include "gen/gameobjWorldState.h"

GameObjWorldState* clone_world_state(GameObjWorldState* cur);

// Its two halves, which the clone task measures apart: the copy listed in the
// world with its clock advanced, then the terrain pointers and the land.
GameObjWorldState* clone_state_entities(GameObjWorldState* cur);
void move_cloned_land(GameObjWorldState* cur, GameObjWorldState* next);
