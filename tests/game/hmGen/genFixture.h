// A fresh terrain block with a fixed seed for each generator test, the hash
// that pins its results, and the pictures of what it made.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "hmGen.h"
#include "misc/qy_noise.h"
#include "misc/qy_random.h"
#include "mtask/multiTask.h"
#include "terrainBlock.h"

// FNV-1a over the bytes.
inline uint64_t hash_bytes(const void* p, size_t n, uint64_t h = 0xCBF29CE484222325ull) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 0x100000001B3ull;
  return h;
}

inline uint64_t land_hash() { return hash_bytes(HeightmapData::hmap, HMAP_CELLS * sizeof(float)); }
inline uint64_t color_hash() {
  uint64_t h = 0xCBF29CE484222325ull;
  for (int i = 0; i < HMAP_CELLS; i++) h = hash_bytes(&HeightmapData::surface[i].color, 4, h);
  return h;
}

// Grey from the land's range; the surface colours beside it when asked.
void write_land_picture(const char* name);
void write_color_picture(const char* name);

class GenTest : public ::testing::Test {
 protected:
  TerrainBlock terrain;

  void SetUp() override { reseed(); }
  static void reseed() {
    game_noise.init(1234);
    game_rnd_seed = 98765;
  }
  static void fresh() {
    HeightmapData::reset();
    reseed();
  }
};
