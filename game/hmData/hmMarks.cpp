// Selections are walks that stop when the visitor returns false. A selection
// wider than the world visits each cell once: repeating a cell cannot change a
// set or a test, and script arguments must not cost unbounded work.
#include "hmMarks.h"

#include <cmath>
#include <cstdint>

#include "hmData.h"
#include "misc/qy_rounding.h"

namespace {

using HeightmapData::surface;

// Beyond this radius a circle covers a whole period of the torus in both axes.
constexpr float WHOLE_WORLD_RADIUS = 363.0f;
// Centres beyond this no longer name distinct cells.
constexpr float COORD_LIMIT = 16777216.0f;

template <class Visit>
bool walk_rect(int64_t x0, int64_t z0, int64_t x1, int64_t z1, Visit visit) {
  if (x1 < x0 || z1 < z0) return true;
  x1 = std::min(x1, x0 + HMAP_SIZE - 1);
  z1 = std::min(z1, z0 + HMAP_SIZE - 1);
  for (int64_t z = z0; z <= z1; z++)
    for (int64_t x = x0; x <= x1; x++)
      if (!visit(hmap_index(int(x & 0x1FF), int(z & 0x1FF)))) return false;
  return true;
}

template <class Visit>
bool walk_circle(float x, float z, float r, Visit visit) {
  if (!(fabsf(x) < COORD_LIMIT && fabsf(z) < COORD_LIMIT) || !std::isfinite(r)) return true;
  if (r <= 1) return visit(hmap_index(int_round(x), int_round(z)));
  if (r >= WHOLE_WORLD_RADIUS) return walk_rect(0, 0, HMAP_SIZE - 1, HMAP_SIZE - 1, visit);
  for (int cz = int(ceilf(z - r)); cz <= int(floorf(z + r)); cz++)
    for (int cx = int(ceilf(x - r)); cx <= int(floorf(x + r)); cx++) {
      float dx = float(cx) - x, dz = float(cz) - z;
      if (dx * dx + dz * dz < r * r && !visit(hmap_index(cx, cz))) return false;
    }
  return true;
}

auto setter(unsigned value, unsigned mask) {
  return [value, mask](int i) {
    surface[i].setMarks(value | (surface[i].marks() & ~mask));
    return true;
  };
}

auto tester(unsigned mask, unsigned value) {
  return [mask, value](int i) { return (surface[i].marks() & mask) == value; };
}

}  // namespace

void mark_rect(int x0, int z0, int x1, int z1, unsigned value, unsigned mask) {
  walk_rect(x0, z0, x1, z1, setter(value, mask));
}

bool test_rect_mark(int x0, int z0, int x1, int z1, unsigned mask, unsigned value) {
  return walk_rect(x0, z0, x1, z1, tester(mask, value));
}

void mark_circle(float x, float z, float r, unsigned value, unsigned mask) { walk_circle(x, z, r, setter(value, mask)); }

bool test_circle_mark(float x, float z, float r, unsigned mask, unsigned value) {
  return walk_circle(x, z, r, tester(mask, value));
}

void mark_water(float level, unsigned value, unsigned mask) {
  int threshold = int_round(level * DEPTH_SCALE);
  auto set = setter(value, mask);
  for (int i = 0; i < HMAP_CELLS; i++)
    if (HeightmapData::water_cell(i).depth() > threshold) set(i);
}
