// The generators' requirements as texts, shared by their assertions and the
// script natives that report them as script errors.
#include "hmGen.h"

const char* check_height_range(float minHeight, float maxHeight) {
  if (!(minHeight <= maxHeight)) return "min_ht<=max_ht";
  if (!(minHeight >= 0)) return "min_ht>=0";
  return nullptr;
}

const char* check_simplex_noise(float minHeight, float maxHeight, int tile) {
  if (const char* e = check_height_range(minHeight, maxHeight)) return e;
  if (!((tile & (tile - 1)) == 0 && tile > 0)) return "(tile&(tile-1))==0 && tile>0";
  return nullptr;
}

const char* check_voronoi_tile(int tile) { return tile > 0 ? nullptr : "tile>0"; }
