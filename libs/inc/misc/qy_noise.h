// Seeded noise: 1D gradient noise, 4D simplex noise, seamlessly tiling 2D noise and
// tiling cellular (Voronoi) noise. A context is a flat record of tables filled by
// `init` and read-only afterwards, so any number of threads may sample it at once.
#pragma once

#include <cstdint>

#include "misc/qy_vec4.h"

struct FloatRamp;

struct NoiseContext {
  // A permutation of 0..255 stored twice, so perm[i + j] with i, j <= 255 needs no wrap.
  uint8_t perm[512];
  // Uniform values in [0, 1); the pair (rnd[2h], rnd[2h + 1]) jitters cellular feature point h.
  float rnd[512];
  // As given to init (0 stays recorded as 0).
  uint64_t seed;

  // Fisher-Yates shuffle, then the random table, from one RndGen seeded with
  // seed (1 when seed is 0).
  void init(uint64_t seed);
};

// Shared by world generation and the effects; seeded at game initialisation.
extern NoiseContext game_noise;

// a mod b in [0, b) for b > 0.
inline int pos_mod(int a, int b) {
  int r = a % b;
  return r < 0 ? r + b : r;
}

// Roughly in [-1, 1]; 0 at every integer.
float noise1(const NoiseContext& ctx, float x);
// Octaves of noise1: the sum of persistence^k * v_k with x_0 = x and
// x_(k+1) = 2 x_k + 0.5; with a ramp, each v_k is first replaced by the ramp at
// (v_k + 1) / 2. Fewer than one octave counts as one.
float fractal_noise1(const NoiseContext& ctx, int octaves, float x, float persistence, const FloatRamp* ramp);
// 4D simplex noise, roughly in [-1, 1].
float noise4(const NoiseContext& ctx, float x, float y, float z, float w);
// Repeats exactly every `period` units in x and in y (two circles through 4D noise).
float tiled_noise2(const NoiseContext& ctx, float x, float y, float period);
// Octaves of tiled_noise2 as fractal_noise1 takes them, y stepping like x and
// the period doubling with each octave, so every octave stays seamless.
float tiled_fractal_noise2(const NoiseContext& ctx, int octaves, float x, float y, float period, float persistence,
                           const FloatRamp* ramp);

// Cellular noise on unit cells repeating every `period` cells (period > 0). Feature
// points are relative to (x, y); ids are (cy << 16) | cx. Outputs may be null.
// All nine cells around (x, y), in row order from dy = -1, dx = -1.
void tiled_voronoi_noise2_all9(const NoiseContext& ctx, float x, float y, int period, Point2 points[9], int ids[9]);
// The four nearest feature points, ascending by squared distance (earlier visit first on ties).
void tiled_voronoi_noise2_near4(const NoiseContext& ctx, float x, float y, int period, float dist2[4], int ids[4],
                                Point2 points[4]);
