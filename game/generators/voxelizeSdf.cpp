/*
 * Walks the grid cells covering a field's bounding box and passes the accepted points to a script
 * closure. Arguments and bounds are checked before the loop, so a rejected call draws no random
 * number. A cell takes three draws for its position and a fourth if the point is not outside, so
 * the field's shape also affects the later sequence.
 */
#include "voxelizeSdf.h"

#include <cmath>
#include <cstdio>

#include "generatorRandom.h"
#include "genericSDF.h"
#include "misc/qy_fatal.h"
#include "misc/qy_random.h"
#include "zell/runtime/zellValue.h"
#include "zellBind.h"

namespace {

// Rounds down for negative values too: -0.2 becomes about -0.7 and then -1, where a cast would
// give 0.
int floor_cell(float v) { return _mm_cvtss_si32(_mm_set_ss(v - 0.4999999f)); }

}  // namespace

void voxelize_sdf(ZellVM* vm, GenericSDF* sdf, float cell, float falloff, ZellClosure* callback) {
  if (!sdf || !callback) return;
  zellFunction<void(__m128)> f(callback);
  if (!f) {
    debug("ERROR: invalid closure type in voxelize_sdf()");
    debug("  %s", callback->typeToString().ptr());
    return;
  }
  if (!(std::isfinite(cell) && cell > 0.0f)) {
    char text[100];
    snprintf(text, sizeof text, "voxelize_sdf cell %g is not a finite positive number", double(cell));
    throw_zell_error(text);
  }
  __m128 mn, mx;
  sdf->getBounds(mn, mx);
  alignas(16) float lo[4], hi[4];
  _mm_store_ps(lo, _mm_div_ps(mn, _mm_set1_ps(cell)));
  _mm_store_ps(hi, _mm_div_ps(mx, _mm_set1_ps(cell)));
  int a[3], b[3];
  for (int k = 0; k < 3; k++) {
    if (!std::isfinite(lo[k]) || !std::isfinite(hi[k]) || hi[k] - lo[k] > float(1 << 20) || std::fabs(lo[k]) > 1e9f ||
        std::fabs(hi[k]) > 1e9f) {
      char text[200];
      snprintf(text, sizeof text, "voxelize_sdf bounds %g..%g on axis %d give no box of at most 2^20 cells (cell %g)",
               double(lo[k] * cell), double(hi[k] * cell), k, double(cell));
      throw_zell_error(text);
    }
    a[k] = floor_cell(lo[k]);
    b[k] = floor_cell(hi[k]);
  }
  uint64_t& state = generator_random(vm).voxelizeState;
  for (int x = a[0]; x <= b[0]; x++)
    for (int y = a[1]; y <= b[1]; y++)
      for (int z = a[2]; z <= b[2]; z++) {
        // Separate declarations fix the order of the draws, z first and x last; changing it would
        // change the points a given state produces.
        float r1 = RndGen::frand(state), r2 = RndGen::frand(state), r3 = RndGen::frand(state);
        __m128 p = _mm_setr_ps((float(x) + r3) * cell, (float(y) + r2) * cell, (float(z) + r1) * cell, 1.0f);
        __m128 g;
        float d = sdf->distance(p, g);
        if (d > 0.0f) continue;
        // At d = -2 and falloff 0.5 the chance is exp(-1), about 0.37.
        if (RndGen::frand(state) <= std::exp(d * falloff)) f(p);
      }
}
