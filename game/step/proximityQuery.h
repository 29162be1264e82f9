// The game objects whose broad-phase boxes touch a rectangle of the world.
#pragma once

#include <functional>

#include "ecs/qy_entityId.h"
#include "misc/qy_vec4.h"

// box = {xmin, zmin, xmax, zmax}; boxes compare on the 512-unit torus. fn gets the
// owner of every overlapping proxy; false stops the query. Reads the broad phase
// without a lock: never while it is being changed.
void proximity_query(__m128 box, const std::function<bool(GameObjId)>& fn);
