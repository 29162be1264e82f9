// The random state of one generator run, which the run's VM reaches through
// its host user pointer: the 64-bit generator state as two 32-bit seeds
// (`wseed` low, `seed` high), the run's noise right behind it, and the state
// of voxelize_sdf, one per run so that a run's samples never depend on what
// ran before or beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "misc/qy_noise.h"

struct ZellVM;

struct GeneratorRandom {
  uint32_t wseed = 0;
  uint32_t seed = 0;
  NoiseContext noise;
  uint64_t voxelizeState = 123;
};
static_assert(offsetof(GeneratorRandom, noise) == 8);

// The record of the run that vm belongs to.
GeneratorRandom& generator_random(ZellVM* vm);
