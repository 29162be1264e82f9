// Land and water queries of the newest world state for scripts: heights in
// world units, one cell per unit, every coordinate wrapped into the grid.
#include <cmath>

#include "hmData.h"
#include "misc/qy_rounding.h"
#include "misc/qy_vec4.h"
#include "scriptApiParts.h"
#include "squirrel/sqbind.h"
#include "terrainSample.h"

using sqbind::bindFunction;

namespace {

float land_height_at(__m128 p) { return get_land_height(getx(p), getz(p)); }

float surface_height(float x, float z) { return get_land_height(x, z) + fabsf(get_water_depth(x, z)); }
float surface_height_at(__m128 p) { return surface_height(getx(p), getz(p)); }

__m128 land_pos_at(__m128 p) {
  __m128 h = _mm_set1_ps(land_height_at(p));
  return select_lanes(_mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0)), h, p);
}

// How far the land of a cell still has to move.
float land_change(int ix, int iz) {
  int i = hmap_index(ix, iz);
  return HeightmapData::target_hmap[i] - HeightmapData::hmap[i];
}
float land_change_at(__m128 p) { return land_change(int_round(getx(p)), int_round(getz(p))); }

float water_at(__m128 p) { return get_water_depth(getx(p), getz(p)); }

// The normal of the cell whose corner is (floor x, floor z), to about 12 bits.
__m128 land_norm(float x, float z) {
  int ix = int_floor(x), iz = int_floor(z);
  const float* h = HeightmapData::hmap;
  float h00 = h[hmap_index(ix, iz)], h10 = h[hmap_index(ix + 1, iz)];
  float h01 = h[hmap_index(ix, iz + 1)], h11 = h[hmap_index(ix + 1, iz + 1)];
  __m128 n = make_vec4(h00 + h01 - h10 - h11, 2.0f, h00 + h10 - h01 - h11, 0);
  return n * _mm_rsqrt_ps(dot4(n, n));
}
__m128 land_norm_at(__m128 p) { return land_norm(getx(p), getz(p)); }

}  // namespace

void bind_script_terrain(SQVM* vm) {
  bindFunction(vm, &get_land_height, "get_land_height");
  bindFunction(vm, &land_height_at, "get_land_height_at");
  bindFunction(vm, &surface_height, "get_surface_height");
  bindFunction(vm, &surface_height_at, "get_surface_height_at");
  bindFunction(vm, &land_pos_at, "get_land_pos_at");
  bindFunction(vm, &land_change, "get_land_change");
  bindFunction(vm, &land_change_at, "get_land_change_at");
  bindFunction(vm, &get_water_depth, "get_water");
  bindFunction(vm, &water_at, "get_water_at");
  bindFunction(vm, &land_norm, "calc_land_norm");
  bindFunction(vm, &land_norm_at, "calc_land_norm_at");
}
