// A terrain block on the heap that HeightmapData points at while it lives;
// afterwards it points where it did before.
#pragma once

#include <cstring>
#include <memory>

#include "hmData.h"
#include "keptHeightmapBlock.h"

struct TerrainBlock {
  KeptHeightmapBlock kept;
  std::unique_ptr<EarthseaData> block = std::make_unique<EarthseaData>();

  TerrainBlock() {
    HeightmapData::setBlock(block.get());
    HeightmapData::reset();
  }
  EarthseaData* operator->() { return block.get(); }
};
