/*
 * Blends the four cells around a point; the reader passed in selects land height or fluid depth.
 */
#include "terrainSample.h"

#include "hmData.h"
#include "misc/qy_rounding.h"

namespace {

template <class Read>
float sample_bilinear(float x, float z, Read read) {
  int ix = int_floor(x), iz = int_floor(z);
  // At x = 2.25, ix is 2 and fx 0.25; just below an integer ix may round up, leaving fx slightly
  // negative.
  float fx = x - float(ix), fz = z - float(iz);
  float h00 = read(hmap_index(ix, iz)), h10 = read(hmap_index(ix + 1, iz));
  float h01 = read(hmap_index(ix, iz + 1)), h11 = read(hmap_index(ix + 1, iz + 1));
  float a = h00 + (h10 - h00) * fx;
  float b = h01 + (h11 - h01) * fx;
  return a + (b - a) * fz;
}

}  // namespace

float get_land_height(float x, float z) {
  return sample_bilinear(x, z, [](int i) { return HeightmapData::hmap[i]; });
}

float get_water_depth(float x, float z) {
  return sample_bilinear(x, z, [](int i) { return float(HeightmapData::water_cell(i).depth()); }) *
         (1.0f / DEPTH_SCALE);
}
