// Building tiles: every tile mesh and building texture of the folder "btiles",
// loaded once with the terrain renderer; the textures packed into one atlas.
// The terrain's per-frame mesh building turns building cells into instance
// records (`add_building_instance`); the module's world draw draws them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#include "buildingTables.h"
#include "cont/qy_chainBuf.h"
#include "instLodParams.h"

constexpr int MAX_BUILDING_TILES = 127;
constexpr int MAX_BUILDING_TEXTURES = 128;

// One tile instance as the tile shader reads it (24 bytes).
struct BuildingInstance {
  int16_t x, z;   // the cell as the caller passed it (a wrapped copy may lie outside 0..511)
  uint32_t flips; // bit 0 of the cell sets blue to 255, bit 1 green, bit 2 red
  int16_t top[4];   // atlas x, y, width, height of the top texture
  int16_t side[4];  // and of the side texture
};
static_assert(sizeof(BuildingInstance) == 24);

// Logs and fatal limits as the loader's contract says; needs the device.
void load_building_tiles();
void free_building_tiles();

// What a cell word selects, resolved when the tiles load: the instance chain
// of its tile's renderer by the low 10 bits (flips, whose parity picks the
// mirrored renderer, and the tile field; null with no tiles), and a texture
// field's atlas rectangle as its four 16-bit values. Out-of-range tile and
// texture fields resolve as 0; with no textures the rectangles are 0.
extern ChainBuf<uint8_t>* building_cell_chains[1024];
extern uint64_t building_texture_rects[128];

// The record as three 8-byte words built in registers: assembled on the stack
// and copied whole, it stalled on store forwarding.
inline void write_building_record(uint8_t* at, uint32_t cell, int x, int z) {
  // The flip bits as the record's colour (bit 0 blue, 1 green, 2 red), in the
  // word's upper half: by table, as cells arrive in no order.
  static constexpr uint64_t FLIP_COLOURS[8] = {0, 0xFFull << 32, 0xFF00ull << 32, 0xFFFFull << 32, 0xFF0000ull << 32,
                                               0xFF00FFull << 32, 0xFFFF00ull << 32, 0xFFFFFFull << 32};
  static_assert(sizeof(BuildingInstance) == 24 && offsetof(BuildingInstance, top) == 8);
  uint64_t head = (uint32_t(z) << 16 | (uint32_t(x) & 0xFFFF)) | FLIP_COLOURS[cell & 7];
  // The head and the top rectangle in one 16-byte store: a store fewer per
  // record for the store buffer, which the scattered chains keep busy.
  const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&building_texture_rects[cell >> 10 & 127]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi64(_mm_cvtsi64_si128(int64_t(head)), top));
  memcpy(at + 16, &building_texture_rects[cell >> 17 & 127], 8);
}

// The arguments in add_building_instance's order, the chain last, so the
// jump here moves no registers.
void add_building_instance_in_new_block(uint32_t cell, int x, int z, ChainBuf<uint8_t>* chain);

// Queues one record for the cell's tile; out-of-range indices mean 0, and
// with no tiles nothing is queued. Inline, as the terrain's mesh building
// calls it for every building cell around the camera.
inline void add_building_instance(uint32_t cell, int x, int z) {
  ChainBuf<uint8_t>* chain = building_cell_chains[cell & 1023];
  if (!chain) return;
  ChainBlock* b = chain->last;
  // Every instance block has the pool's one size and its data right behind
  // the header: only `used` is read from the header.
  if (!b || b->used > INST_BLOCK_SIZE - sizeof(BuildingInstance))
    return add_building_instance_in_new_block(cell, x, z, chain);
  write_building_record(reinterpret_cast<uint8_t*>(b + 1) + b->used, cell, x, z);
  b->used += sizeof(BuildingInstance);
}

namespace HeightmapRenderer {
// Draws and (outside shadow passes) clears every tile's instances; leaves
// culling clockwise.
void renderBuildings();
}  // namespace HeightmapRenderer
