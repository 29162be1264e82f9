#include "gameWorld.h"

#include "gen/gameobjWorldState.h"

EarthseaData* cur_state_earthsea() { return cur_state ? cur_state->earthsea.data : nullptr; }

void spawn_water_vapor_fx(int, int, float, float) {}
