// Terrain blocks for states made by tests, fuzz targets and benchmarks: taken
// back from the pool where states hand them, else new and zeroed.
#pragma once

#include "gen/earthsea.h"

inline EarthseaData* new_test_block() {
  if (!earthsea_pool.empty()) {
    EarthseaData* reused = earthsea_pool.back();
    earthsea_pool.erase(earthsea_pool.size() - 1, 1);
    return reused;
  }
  return new EarthseaData();
}
