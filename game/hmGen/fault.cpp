// A noisy step across a line through the centre, fading out inside an ellipse
// 256 across and 128 along the line; cells in the transition band take colours
// from the ramp.
#include <cmath>

#include "genCommon.h"
#include "hmGen.h"
#include "misc/qy_noise.h"

namespace {

constexpr int kTable = 513;

// An offset into -256..256 on the torus.
float wrap_offset(float o) {
  o = fmodf(o, 512.0f);
  if (o > 256.0f) o -= 512.0f;
  if (o <= -256.0f) o += 512.0f;
  return o;
}

struct FaultTables {
  float a[kTable], b[kTable];

  explicit FaultTables(float offset) {
    for (int i = 0; i < kTable; i++) {
      float t = float(i) * 0.005f + offset;
      a[i] = fractal_noise1(game_noise, 4, t, 0.5f, nullptr);
      b[i] = fractal_noise1(game_noise, 3, 16.0f * t, 0.5f, nullptr);
    }
  }
};

}  // namespace

void HeightmapData::genFault(Point2 center, Point2 dir, float height, float level, float noise,
                             const ColorRamp* colors, int alpha, float* map) {
  float len = sqrtf(dir.x * dir.x + dir.y * dir.y);
  if (len > 0.0f) dir = {dir.x / len, dir.y / len};
  float offset = gen_uniform() * 512.0f + center.x + center.y;
  FaultTables tables(offset);
  for_gen_rows([&](int z0, int z1) {
    for (int z = z0; z < z1; z++)
      for (int x = 0; x < HMAP_SIZE; x++) {
        float ox = wrap_offset(float(x) - center.x), oz = wrap_offset(float(z) - center.y);
        float u = oz * dir.x - dir.y * ox;
        float v = dir.x * ox + dir.y * oz;
        float s = (u / 256.0f) * (u / 256.0f) + (v / 128.0f) * (v / 128.0f);
        if (s >= 1.0f) continue;
        float q = 1.0f - s;
        float w = (3.0f - 2.0f * q) * q * q;
        float fu = floorf(u);
        int i = int(fu) + 256;
        float f = u - fu;
        float A = tables.a[i] + (tables.a[i + 1] - tables.a[i]) * f;
        float B = tables.b[i] + (tables.b[i + 1] - tables.b[i]) * f;
        float D = ((A + B / 16.0f) * noise + v) * (4.0f - 0.7f * (1.0f - B));
        float low = -0.25f * w * height, high = 0.75f * w * height;
        int index = (z << HMAP_SIZE_SHIFT) | x;
        // Only a band of positive width is coloured: its position there is
        // defined, where a zero height would divide by zero.
        if (D <= low) {
          D = low;
        } else if (D >= high) {
          D = high;
        } else if (colors) {
          Surface& cell = surface[index];
          cell.color = blend_toward_ramp(cell.color, sample_ramp(*colors, (D - low) / (high - low)), alpha);
          cell.topColor = 0;
        }
        map[index] += w * (level - 0.75f) * height + D;
      }
  });
}
