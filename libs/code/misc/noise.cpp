/*
 * Gradient noise in one dimension, sums of octaves of it, and a two-dimensional noise that repeats
 * with a given period. A context must be initialised first: its seed fixes the permutation that
 * picks the gradients, and the noise functions only read it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "misc/qy_noise.h"
#include "misc/qy_ramp.h"
#include "misc/qy_random.h"
#include "misc/qy_rounding.h"

NoiseContext game_noise;

void NoiseContext::init(uint64_t s) {
  seed = s;
  for (int i = 0; i < 256; i++) perm[i] = uint8_t(i);
  // Zero is replaced, so seeds 0 and 1 build the same tables.
  uint64_t state = s ? s : 1;
  // A Fisher-Yates shuffle: each step settles entry i, so perm keeps every value 0 to 255 once.
  for (int i = 255; i >= 1; i--) {
    int j = RndGen::range(state, 0, i);
    uint8_t t = perm[i];
    perm[i] = perm[j];
    perm[j] = t;
  }
  // The second copy lets an index run past 255 without a wrap.
  memcpy(perm + 256, perm, 256);
  for (float& r : rnd) r = RndGen::frand(state);
}

namespace {

// One of +-1 .. +-8: bit 3 is the sign, the low three bits the size.
float gradient1(int h) { return float(h & 8 ? -(h & 7) - 1 : (h & 7) + 1); }

// (1 - d²)^4: 1 at d = 0, about 0.32 at 0.5 and 0 at distance 1, so a lattice point has no effect
// beyond its neighbours.
float falloff1(float d) {
  float t = 1.0f - d * d;
  t *= t;
  return t * t;
}

}  // namespace

// At a whole x both terms vanish and the result is 0. The & 255 makes the pattern repeat every 256
// units, for negative x too.
float noise1(const NoiseContext& ctx, float x) {
  int i = int_floor(x);
  float d = x - float(i);
  float g0 = gradient1(ctx.perm[i & 255]), g1 = gradient1(ctx.perm[(i + 1) & 255]);
  return (g0 * falloff1(d) * d + g1 * falloff1(d - 1.0f) * (d - 1.0f)) * 0.4f;
}

float fractal_noise1(const NoiseContext& ctx, int octaves, float x, float persistence, const FloatRamp* ramp) {
  float sum = 0.0f, weight = 1.0f;
  for (int k = 0; k < std::max(octaves, 1); k++) {
    float v = noise1(ctx, x);
    if (ramp) v = sample_ramp(*ramp, (v + 1.0f) * 0.5f);
    sum += weight * v;
    weight *= persistence;
    x = 2.0f * x + 0.5f;
  }
  return sum;
}

float tiled_fractal_noise2(const NoiseContext& ctx, int octaves, float x, float y, float period, float persistence,
                           const FloatRamp* ramp) {
  float sum = 0.0f, weight = 1.0f;
  for (int k = 0; k < std::max(octaves, 1); k++) {
    float v = tiled_noise2(ctx, x, y, period);
    if (ramp) v = sample_ramp(*ramp, (v + 1.0f) * 0.5f);
    sum += weight * v;
    weight *= persistence;
    x = 2.0f * x + 0.5f;
    y = 2.0f * y + 0.5f;
    // Doubles with x and y, or the finer octaves would not meet at the tile's edge.
    period *= 2.0f;
  }
  return sum;
}

// Each axis is bent into a circle of circumference period, so x and x + period reach the same
// point while a unit step keeps its length. The period must not be zero.
float tiled_noise2(const NoiseContext& ctx, float x, float y, float period) {
  float r = float(double(period) * 0.15915494309189535);
  double inv = 1.0 / double(period);
  float ax = float(double(x) * 6.283185307179586 * inv);
  float ay = float(double(y) * 6.283185307179586 * inv);
  return noise4(ctx, r * cosf(ax), r * cosf(ay), r * sinf(ax), r * sinf(ay));
}
