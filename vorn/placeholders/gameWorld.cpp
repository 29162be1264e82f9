#include "gameWorld.h"

EarthseaData* cur_state_earthsea() { return nullptr; }

void spawn_water_vapor_fx(int, int, float, float) {}
