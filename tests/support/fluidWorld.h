// Two terrain blocks stepped by the fluid simulation as the game steps them: the
// new state's land, target and surface start as copies of the current state's,
// the fluid graph runs to completion, and the states swap. HeightmapData points
// at the current state between steps, and where it did before once this goes.
// Needs the task system started.
#pragma once

#include <cstring>
#include <memory>

#include "fluidSim.h"
#include "hmData.h"
#include "keptHeightmapBlock.h"
#include "mtask/multiTask.h"

struct FluidWorld {
  KeptHeightmapBlock kept;
  std::unique_ptr<EarthseaData> cur = std::make_unique<EarthseaData>(), next = std::make_unique<EarthseaData>();

  FluidWorld() {
    HeightmapData::setBlock(cur.get());
    HeightmapData::reset();
  }
  void step() {
    memcpy(next->hmap, cur->hmap, sizeof(float) * HMAP_CELLS);
    memcpy(next->targetHmap, cur->targetHmap, sizeof(float) * HMAP_CELLS);
    memcpy(static_cast<void*>(next->surface), cur->surface, sizeof(HeightmapData::Surface) * HMAP_CELLS);
    HeightmapData::setBlock(next.get());
    DummyTask root("fluid step");
    root.addSub(HeightmapData::simWater(cur->water));
    root.schedule();
    while (!root.isFinished()) MultiTask::processTasks(false, 0);
    cur.swap(next);
    HeightmapData::setBlock(cur.get());
  }
  // FNV-1a over land, target, fluid and surface cells.
  uint64_t hash() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
      for (size_t k = 0; k < n; k++) h = (h ^ static_cast<const uint8_t*>(p)[k]) * 1099511628211ull;
    };
    mix(cur->hmap, sizeof(float) * HMAP_CELLS);
    mix(cur->targetHmap, sizeof(float) * HMAP_CELLS);
    mix(cur->water, sizeof(HeightmapData::Water) * HMAP_CELLS);
    mix(cur->surface, sizeof(HeightmapData::Surface) * HMAP_CELLS);
    return h;
  }
};
