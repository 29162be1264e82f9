// HeightmapData's pointers as they stood, put back when this goes: a fixture's
// block is freed with it, and later tests (and the code they run) read the
// terrain through these pointers.
#pragma once

#include "hmData.h"

struct KeptHeightmapBlock {
  float* hmap = HeightmapData::hmap;
  float* targetHmap = HeightmapData::target_hmap;
  HeightmapData::Water (*water)[HMAP_SIZE] = HeightmapData::water;
  HeightmapData::Surface* surface = HeightmapData::surface;

  KeptHeightmapBlock() = default;
  KeptHeightmapBlock(const KeptHeightmapBlock&) = delete;
  KeptHeightmapBlock& operator=(const KeptHeightmapBlock&) = delete;
  ~KeptHeightmapBlock() {
    HeightmapData::hmap = hmap;
    HeightmapData::target_hmap = targetHmap;
    HeightmapData::water = water;
    HeightmapData::surface = surface;
  }
};
