// The circle rasterisation the three brushes share. Rows and columns run over
// the rounded span of the circle (0.49999988 is the float just below one half,
// rounding to even as the SSE conversion does); a cell is inside when its
// squared distance is strictly below r^2. Cell indices wrap, so a circle
// across an edge continues on the other side.
#include <algorithm>
#include <cmath>

#include "maskGrid.h"
#include "terrainNatives.h"
#include "terrainSample.h"

namespace {

int round_even(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

// visit(cell, q) for each inside cell, q = d^2 / r^2.
template <class Visit>
void for_circle_cells(float x, float z, float r, Visit visit) {
  if (!(r > 0.0f) || !std::isfinite(x) || !std::isfinite(z) || !std::isfinite(r)) return;
  const float half = 0.49999988f;
  int z0 = round_even(z - r + half), z1 = round_even(z + r - half);
  int x0 = round_even(x - r + half), x1 = round_even(x + r - half);
  float r2 = r * r, inv = 1.0f / r2;
  for (int j = z0; j <= z1; j++) {
    float dz = float(j) - z;
    for (int i = x0; i <= x1; i++) {
      float dx = float(i) - x;
      float d2 = dx * dx + dz * dz;
      if (d2 < r2) visit(pack_cell(i, j), d2 * inv);
    }
  }
}

}  // namespace

void circle_brush(float x, float z, float r, float amount, float exponent, float* map) {
  for_circle_cells(x, z, r, [&](int c, float q) { map[c] += amount * (1.0f - powf(q, exponent)); });
}

void flatten_circle(float x, float z, float r, float height, float strength, float exponent, float* map) {
  for_circle_cells(x, z, r,
                   [&](int c, float q) { map[c] += (1.0f - powf(q, exponent)) * strength * (height - map[c]); });
}

float get_average_circle_height(float x, float z, float r, float* map) {
  double sum = get_land_height(x, z), count = 1.0;
  for_circle_cells(x, z, std::max(r, 0.0f), [&](int c, float) {
    sum += map[c];
    count += 1.0;
  });
  return float(sum / count);
}
