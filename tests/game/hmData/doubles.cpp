/*
 * Stores vapour requests in call order; tests empty the list themselves.
 */
#include "doubles.h"

#include "moduleBinding.h"

std::vector<VaporRequest> vapor_requests;
int gfx_quality = 1;

void spawn_water_vapor_fx(int x, int z, float y, float amount) { vapor_requests.push_back({x, z, y, amount}); }
