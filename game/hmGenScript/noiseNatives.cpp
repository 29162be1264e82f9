// The noise natives over game_noise, and the position the world script keeps.
#include "misc/qy_noise.h"
#include "terrainNatives.h"
#include "terrainNativesInternal.h"

// Gives scripts noise and hashes from the shared game_noise, passing a null ramp on when the
// script supplies none.
__m128 world_gen_player_pos = {0.0f, 0.0f, 0.0f, 1.0f};

float script_fractal_noise1(float x, int octaves, SqFloatRamp* ramp, float gain) {
  return fractal_noise1(game_noise, octaves, x, gain, ramp ? &ramp->ramp : nullptr);
}

float script_tiled_fractal_noise2(float x, float z, int period, int octaves, SqFloatRamp* ramp, float gain) {
  return tiled_fractal_noise2(game_noise, octaves, x, z, float(period), gain, ramp ? &ramp->ramp : nullptr);
}

// The mask folds any integer into the table, negatives included: -1 reads entry 255.
int get_noise_hash1(int x) { return game_noise.perm[x & 255]; }

// z is hashed first, so swapping x and z generally changes the result.
int get_noise_hash2(int x, int z) { return game_noise.perm[(x & 255) + game_noise.perm[z & 255]]; }
