// A round pit with a soft rim, cut relative to the mean height inside it. The
// crater only ever lowers the map.
#include <cmath>

#include "genCommon.h"
#include "hmGen.h"

namespace {

float& cell(float* map, int x, int z) { return map[hmap_index(x, z)]; }

// The mean over the cells strictly inside the circle, summed in one fixed order
// in double precision; the centre cell when none is inside.
float crater_base(Point2 c, float r, float* map) {
  double sum = 0.0;
  int count = 0;
  for (int z = int(ceilf(c.y - r)); z <= int(floorf(c.y + r)); z++)
    for (int x = int(ceilf(c.x - r)); x <= int(floorf(c.x + r)); x++) {
      float dx = float(x) - c.x, dz = float(z) - c.y;
      if (dx * dx + dz * dz < r * r) {
        sum += double(cell(map, x, z));
        count++;
      }
    }
  if (count == 0) return cell(map, int(lrintf(c.x)), int(lrintf(c.y)));
  return float(sum / double(count));
}

}  // namespace

void HeightmapData::genCrater(Point2 c, float r, float k, float* map) {
  const float base = crater_base(c, r, map);
  const float rim = base - 1.5f * k;
  const float outer = 2.0f * r;
  for (int z = int(ceilf(c.y - outer)); z <= int(floorf(c.y + outer)); z++)
    for (int x = int(ceilf(c.x - outer)); x <= int(floorf(c.x + outer)); x++) {
      float dx = float(x) - c.x, dz = float(z) - c.y;
      float d2 = dx * dx + dz * dz;
      if (!(d2 < outer * outer)) continue;
      float d = sqrtf(d2);
      float& m = cell(map, x, z);
      if (d < r) {
        float t = base - sqrtf(r * r - d2) * k;
        if (d2 > (r - 1.5f) * (r - 1.5f)) t += (1.0f - (d - r) * (d - r) * (4.0f / 9.0f)) * (rim - t);
        if (t < m) m = t;
      } else {
        float t = base - k * (d - r);
        if (d2 < (r + 1.5f) * (r + 1.5f)) t += (1.0f - (d - r) * (d - r) * (4.0f / 9.0f)) * (rim - t);
        float w = 1.0f - (d - r) / r;
        if (t < m) m += (t - m) * (w * w);
      }
    }
}
