// The terrain block of one world state and its cell records.
//
// A block holds four parallel layers over the 512 x 512 torus, each indexed by
// (z << 9) | x: land heights, target heights, fluid cells and surface cells. The
// layout is shared with the game-logic module, which allocates the blocks, so the
// layers follow one another with the spare elements the module expects. Fluid
// cells keep their depth in fixed point (8192 units per height unit) in the low 24
// bits of a word whose top byte is the foam; every depth write goes through one
// saturating helper, so no addition can carry water into the sign bit (lava).
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "ecs/qy_componentAlloc.h"
#include "misc/qy_color.h"

constexpr int HMAP_SIZE = 512;
constexpr int HMAP_SIZE_SHIFT = 9;
constexpr int HMAP_CELLS = HMAP_SIZE * HMAP_SIZE;
constexpr float DEPTH_SCALE = 8192.0f;  // fixed-point units per height unit
constexpr int DEPTH_LIMIT = (1 << 23) - 1;

// Marks of a surface cell, bits 24..31 of its building word.
enum : uint32_t {
  MARK_OBJ = 0x01,
  MARK_PLACE = 0x02,
  MARK_HOUSE = 0x04,
  MARK_WATER = 0x08,
  MARK_PLACEMENT = 0x07,
  MARK_LAVA_ROCK = 0x80,  // recoloured as solidified lava; no script name
};

// The index of any integer cell coordinate, wrapped on the torus.
inline int hmap_index(int x, int z) { return ((z << HMAP_SIZE_SHIFT) & (HMAP_CELLS - 1)) | (x & (HMAP_SIZE - 1)); }

// One building cell; shared by surface cells (bits 0..23) and building schemes.
union BuildingCell {
  uint32_t raw;
  struct {
    uint32_t orientation : 3;  // bit 0 swaps x and z, bit 1 mirrors z, bit 2 mirrors x
    uint32_t tile : 7;         // tile index + 1; 0 = no building
    uint32_t topTexture : 7;
    uint32_t sideTexture : 7;
    uint32_t upper : 8;  // a scheme's flag byte; never stored in a surface cell
  };

  BuildingCell() : raw(0) {}
  explicit BuildingCell(uint32_t r) : raw(r) {}
};
static_assert(sizeof(BuildingCell) == 4);

// A depth in fixed-point units clamped to what 24 signed bits hold.
inline int saturate_depth(int64_t d) {
  return d > DEPTH_LIMIT ? DEPTH_LIMIT : d < -DEPTH_LIMIT ? -DEPTH_LIMIT : int(d);
}

// round(v * 8192) to nearest even, clamped to int16. The clamp comes first so a
// huge positive flux cannot convert to 0x80000000 and flip its sign.
inline int16_t flow_to_fixed(float v) {
  __m128 f = _mm_max_ss(_mm_min_ss(_mm_set_ss(v * DEPTH_SCALE), _mm_set_ss(32767.0f)), _mm_set_ss(-32768.0f));
  return int16_t(_mm_cvtss_si32(f));
}

namespace HeightmapData {

// One fluid cell: positive depth is water, negative is lava, 0 is dry.
struct Water {
  uint32_t word;  // depth in bits 0..23 (signed), foam in bits 24..31
  int16_t flowX;  // flux across the +x face, 1/8192 depth per step, + toward +x
  int16_t flowZ;  // flux across the +z face

  int depth() const { return int32_t(word << 8) >> 8; }
  float depthf() const { return float(depth()) * (1.0f / DEPTH_SCALE); }
  // Saturated to +-(2^23 - 1); the foam byte stays.
  void setDepth(int64_t d) { word = (word & 0xFF000000u) | (uint32_t(saturate_depth(d)) & 0xFFFFFFu); }
  void addDepth(int64_t d) { setDepth(int64_t(depth()) + d); }
  uint32_t foam() const { return word >> 24; }
  void setFoam(uint32_t f) { word = (word & 0xFFFFFFu) | f << 24; }
  void setFlowX(float v) { flowX = flow_to_fixed(v); }
  void setFlowZ(float v) { flowZ = flow_to_fixed(v); }
};
static_assert(sizeof(Water) == 8);

// One surface cell.
struct Surface {
  uint32_t color;     // ground colour 0xAARRGGBB
  uint32_t topColor;  // overlay colour; its alpha is the coverage, 0 = none
  uint32_t building;  // BuildingCell bits 0..23, marks bits 24..31

  // Leaves the building word as the allocation gave it.
  Surface() : color(0), topColor(0) {}

  uint32_t cell() const { return building & 0xFFFFFFu; }
  uint32_t marks() const { return building >> 24; }
  void setMarks(uint32_t m) { building = (building & 0xFFFFFFu) | (m & 0xFFu) << 24; }
  bool hasBuilding() const { return BuildingCell(building).tile != 0; }
  void lerpTop(__m128 target, float t) { topColor = D3dColor(topColor).lerp(target, t); }
  void coverTop(__m128 target, float t) { topColor = D3dColor(topColor).cover(target, t); }
};
static_assert(sizeof(Surface) == 12);

}  // namespace HeightmapData

// The four layers of one state, each followed by its spare elements, which are
// not cells and are neither saved nor copied. Blocks live on the shared heap,
// which maps a block of this size on huge pages: a fresh one takes 4 page
// faults instead of 1,800.
struct alignas(16) EarthseaData : EngineHeapAlloc {
  float hmap[HMAP_CELLS + 16];
  float targetHmap[HMAP_CELLS + 16];
  HeightmapData::Water water[HMAP_CELLS + 8];
  HeightmapData::Surface surface[HMAP_CELLS];
};
static_assert(sizeof(EarthseaData) == 2 * 4 * (HMAP_CELLS + 16) + 8 * (HMAP_CELLS + 8) + 12 * HMAP_CELLS);
