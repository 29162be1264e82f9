/*
 * Replays a building scheme's placement with a cell callback that does nothing, so the corner
 * callback alone marks the vertices in a fresh bit mask.
 */
#include "buildingMask.h"

#include <memory>

#include "schemeCache.h"

BitMap* make_building_mask(const char* name, int x, int z, int orient) {
  BuildingScheme* scheme = get_building_scheme(name);
  if (!scheme) return nullptr;
  std::unique_ptr<BitMap> mask(new BitMap(0u));
  auto setCorner = [&](int cx, int cz, float) {
    mask->put(cx, cz, true);
    mask->boundsValid = false;
  };
  scheme->apply(x, z, orient, 0.0f, [](int, int, BuildingCell) {}, setCorner);
  return mask.release();
}
