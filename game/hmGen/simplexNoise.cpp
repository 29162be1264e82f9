// Octaves of seamlessly tiling noise: every octave spans whole periods across
// the world, so the result wraps.
#include "genCommon.h"
#include "hmGen.h"
#include "misc/qy_noise.h"

// Adds tiling noise between the two heights to the land, one row chunk at a time. The first octave
// counts even when octaves is zero or less.
void HeightmapData::addSimplexNoise(float minHeight, float maxHeight, int tile, int octaves, float persistence) {
  require_gen(check_simplex_noise(minHeight, maxHeight, tile));
  const float span = maxHeight - minHeight;
  const float scale = float(tile) / float(HMAP_SIZE);
  for_gen_rows([&](int z0, int z1) {
    for (int z = z0; z < z1; z++)
      for (int x = 0; x < HMAP_SIZE; x++) {
        float X = float(x) * scale, Z = float(z) * scale, period = float(tile);
        float n = tiled_noise2(game_noise, X, Z, period);
        float weight = 1.0f;
        for (int k = 1; k < octaves; k++) {
          // Doubling X and period together keeps the seam closed: moving X by one period moves 2X
          // + 0.5 by exactly one doubled period.
          X = 2.0f * X + 0.5f;
          Z = 2.0f * Z + 0.5f;
          period *= 2.0f;
          weight *= persistence;
          n += weight * tiled_noise2(game_noise, X, Z, period);
        }
        // Clamped below only: n = -2 gives v = -0.072 and adds minHeight, while n = 2 gives 1.072
        // and overshoots maxHeight.
        float v = n * 0.286f + 0.5f;
        hmap[(z << HMAP_SIZE_SHIFT) | x] += (v > 0.0f ? v : 0.0f) * span + minHeight;
      }
  });
}
