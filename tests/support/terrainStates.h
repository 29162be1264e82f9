// The fixture terrain as two world states one step apart: `older` is the
// terrain as built from the seed and painted, `newer` the same after one step
// of the fluid simulation. HeightmapData points at the newer one. Needs the task system.
#pragma once

#include <cstdint>

#include "fluidWorld.h"
#include "terrainFixture.h"

struct TerrainStates : FluidWorld {
  explicit TerrainStates(uint64_t seed) {
    terrain_fixture::build(seed);
    terrain_fixture::paint();
    step();
  }
  const EarthseaData* older() const { return next.get(); }
  const EarthseaData* newer() const { return cur.get(); }
};
