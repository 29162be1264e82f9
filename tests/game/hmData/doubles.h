// Doubles for what the program takes from the settings and the game-logic
// module: the graphics quality and the module's vapour effect, whose requests
// are recorded.
#pragma once

#include <vector>

struct VaporRequest {
  int x, z;
  float y, amount;
};
extern std::vector<VaporRequest> vapor_requests;
extern int gfx_quality;
