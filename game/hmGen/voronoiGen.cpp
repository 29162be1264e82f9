// Hills and plateaus from the Voronoi fields, added to the land.
#include "genCommon.h"
#include "hmGen.h"
#include "voronoiFields.h"

namespace {

// Adds a Voronoi field to each land cell in parallel rows. Both generators check tile, draw the
// height table in the calling thread, then hand a field to the shared loop, since row work must
// not draw random numbers.
template <class Field>
void add_field(const Field& field) {
  for_gen_rows([&](int z0, int z1) {
    for (int z = z0; z < z1; z++)
      for (int x = 0; x < HMAP_SIZE; x++) HeightmapData::hmap[(z << HMAP_SIZE_SHIFT) | x] += field.at(x, z);
  });
}

}  // namespace

void HeightmapData::addVoronoiHills(int tile, float minHeight, float maxHeight, float radius) {
  require_gen(check_voronoi_tile(tile));
  float heights[kVoronoiHeights];
  draw_voronoi_heights(heights, minHeight, maxHeight);
  // The field only points at the table in this stack frame, so the rows must finish before this
  // returns.
  add_field(VoronoiHills{heights, tile, radius});
}

void HeightmapData::genVoronoiFaults(int tile, float minHeight, float maxHeight, float noiseAmount, int noiseScale,
                                     int octaves, float slope) {
  require_gen(check_voronoi_tile(tile));
  float heights[kVoronoiHeights];
  draw_voronoi_heights(heights, minHeight, maxHeight);
  add_field(VoronoiFaults{heights, tile, noiseAmount, noiseScale, octaves, slope});
}
