// The fixture terrain, built in code from a seed: rolling slopes, two basins, a
// ring of hills, a step, a lake and a sea over most of the map, a lava pool with
// a deep source on a plateau, a pillar and a few building cells. Written through
// the HeightmapData pointers into the block they address.
#pragma once

#include <cmath>
#include <cstdint>

#include "hmData.h"
#include "misc/qy_random.h"

namespace terrain_fixture {

constexpr float SEA_LEVEL = 2.0f;
constexpr int LAVA_X = 380, LAVA_Z = 120;  // centre of the lava plateau

inline float bump(float x, float z, float cx, float cz, float r) {
  float dx = x - cx, dz = z - cz;
  return expf(-(dx * dx + dz * dz) / (r * r));
}

inline float land_at(int x, int z, const float (&jitter)[4]) {
  const float k = 6.2831853f / 512.0f;
  float fx = float(x), fz = float(z);
  float h = 0.8f * sinf(fx * k * 2 + jitter[0]) * cosf(fz * k * 3 + jitter[1]) + 0.3f * sinf(fz * k * 7 + jitter[2]);
  h -= 3.0f * bump(fx, fz, 120, 140, 40) + 2.0f * bump(fx, fz, 260, 380, 55);            // basins
  h += 5.0f * bump(fx, fz, 60, 400, 25) + 4.0f * bump(fx, fz, 200, 60, 18);              // hills
  h += 7.0f * bump(fx, fz, LAVA_X, LAVA_Z, 45) + (x > 440 && z > 250 && z < 330 ? 2.5f : 0);  // plateau, step
  h += 0.05f * jitter[3] * float((x * 7 + z * 13) % 5);
  return h;
}

inline void set_depth(int i, float d) { HeightmapData::water_cell(i).setDepth(lrintf(d * DEPTH_SCALE)); }

// Resets the block, then shapes it; the same seed gives the same bytes.
inline void build(uint64_t seed) {
  using namespace HeightmapData;
  HeightmapData::reset();
  float jitter[4];
  for (float& j : jitter) j = RndGen::frand(seed) * 3.0f;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      int i = hmap_index(x, z);
      hmap[i] = target_hmap[i] = land_at(x, z, jitter);
      if (hmap[i] < SEA_LEVEL) set_depth(i, SEA_LEVEL - hmap[i]);
      float r = hypotf(float(x - LAVA_X), float(z - LAVA_Z));
      if (r < 14) set_depth(i, r < 3 ? -20.0f : -1.0f);  // the source and its pool
    }
  for (int z = 300; z < 303; z++)
    for (int x = 100; x < 103; x++) apply_both_heights(x, z, 30.0f);  // pillar
  for (int k = 0; k < 24; k++)
    apply_cell(RndGen::range(seed, 0, 511), RndGen::range(seed, 0, 511), BuildingCell(uint32_t(1 + k % 7) << 3));
}

// Colours the surface of the built terrain by height and slope: sand at the
// shore, grass, rock on steep or high ground, dark rock around the lava, and
// a few overlay patches. Separate from `build`, whose bytes tests pin.
inline void paint() {
  using namespace HeightmapData;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      int i = hmap_index(x, z);
      float h = hmap[i];
      float slope = fabsf(hmap[hmap_index(x + 1, z)] - hmap[hmap_index(x - 1, z)]) +
                    fabsf(hmap[hmap_index(x, z + 1)] - hmap[hmap_index(x, z - 1)]);
      uint32_t c = h < SEA_LEVEL + 0.3f ? 0xFFC8B478 : h > 6.0f || slope > 1.2f ? 0xFF7A746C : 0xFF4E8A34;
      if (hypotf(float(x - LAVA_X), float(z - LAVA_Z)) < 20) c = 0xFF3A3230;
      Surface& s = surface[i];
      s.color = c;
      s.topColor = (x / 16 + z / 16) % 7 == 0 && h > SEA_LEVEL ? 0x80E0E0F0u : 0;
    }
}

}  // namespace terrain_fixture
