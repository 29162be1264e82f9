/*
 * Guards access to the world state and a module entry with null checks, so callers need neither
 * present.
 */
#include "gameWorld.h"

#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"

EarthseaData* cur_state_earthsea() { return cur_state ? cur_state->earthsea.data : nullptr; }

void spawn_water_vapor_fx(int x, int z, float y, float amount) {
  if (auto spawn = gameobj_func_table.spawn_water_vapor_fx) spawn(x, z, y, amount);
}
