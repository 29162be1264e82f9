// A zeroed terrain block on the heap for the terrain renderer's CPU tests.
#pragma once

#include <cstring>
#include <memory>

#include "gen/earthseaData.h"

struct HmCells {
  std::unique_ptr<EarthseaData> es = std::make_unique<EarthseaData>();

  HmCells() { std::memset(static_cast<void*>(es.get()), 0, sizeof(EarthseaData)); }
  HeightmapData::Water& water(int x, int z) { return es->water[hmap_index(x, z)]; }
  float& land(int x, int z) { return es->hmap[hmap_index(x, z)]; }
};
