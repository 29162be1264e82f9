#include "doubles.h"

#include "gameWorld.h"

std::vector<VaporRequest> vapor_requests;
int gfx_quality = 1;

EarthseaData* cur_state_earthsea() { return nullptr; }
void spawn_water_vapor_fx(int x, int z, float y, float amount) { vapor_requests.push_back({x, z, y, amount}); }
