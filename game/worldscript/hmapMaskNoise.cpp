// The noise generators of the float mask: seamless fractal noise and the
// Voronoi hill and fault fields of the land generators, stored instead of added.
#include "genCommon.h"
#include "hmapMask.h"
#include "misc/qy_noise.h"
#include "misc/qy_profiler.h"
#include "voronoiFields.h"

namespace {

// Every cell from field(x, z), rows split over the workers; no draws inside.
template <class Field>
HmapMask* mask_from_field(const Field& field) {
  auto* m = new HmapMask(0.0f);
  // Each worker writes only its own rows, so the shared mask needs no lock; field itself must
  // tolerate being called from several workers at once.
  for_gen_rows([&](int z0, int z1) {
    for (int z = z0; z < z1; z++)
      for (int x = 0; x < MASK_SIDE; x++) m->values[(z << 9) | x] = field(x, z);
  });
  return m;
}

}  // namespace

HmapMask* HmapMask::fromSimplexNoise(float amp, float scale, int octaves, SqFloatRamp* ramp, float persistence) {
  ProfilerBlock block("HmapMask::fromSimplexNoise", 0);
  // The ramp position maps noise -1, 0 and 1 to 0, 0.5 and 1. Shaping applies to each octave
  // before summing, not to the total; without a ramp the signed noise passes through.
  auto shape = [ramp](float v) { return ramp ? sample_ramp_entries(ramp->ramp.v, (v + 1.0f) * 128.0f / 256.0f) : v; };
  return mask_from_field([&](int x, int z) {
    // Crossing the 512 cells advances the coordinates by exactly p, the period handed to the
    // noise, which makes opposite edges meet. Each octave doubles both together, and the added 0.5
    // shifts the pattern without changing that span.
    float cx = float(x) * scale / 512.0f, cz = float(z) * scale / 512.0f, p = scale;
    float sum = shape(tiled_noise2(game_noise, cx, cz, p));
    float a = persistence;
    // The first octave is added even when octaves is below 1. Weights are not normalised:
    // persistence 0.5 over three octaves gives 1, 0.5 and 0.25.
    for (int o = 1; o < octaves; o++) {
      cx = 2.0f * cx + 0.5f, cz = 2.0f * cz + 0.5f, p = 2.0f * p;
      sum += a * shape(tiled_noise2(game_noise, cx, cz, p));
      a *= persistence;
    }
    return sum * amp;
  });
}

HmapMask* HmapMask::fromVoronoiHills(int tile, float minHeight, float maxHeight, float radius) {
  if (tile < 1) throw sqbind::SquirrelError("tile must be positive in fromVoronoiHills()");
  float heights[kVoronoiHeights];
  // The random heights are drawn here, before the rows are split, so the sequence of draws does
  // not depend on how the workers are scheduled.
  draw_voronoi_heights(heights, minHeight, maxHeight);
  VoronoiHills hills{heights, tile, radius};
  return mask_from_field([&](int x, int z) { return hills.at(x, z); });
}

HmapMask* HmapMask::fromVoronoiFaults(int tile, float minHeight, float maxHeight, float noiseAmount, int noiseScale,
                                      int octaves, float slope) {
  if (tile < 1) throw sqbind::SquirrelError("tile must be positive in fromVoronoiFaults()");
  float heights[kVoronoiHeights];
  draw_voronoi_heights(heights, minHeight, maxHeight);
  VoronoiFaults faults{heights, tile, noiseAmount, noiseScale, octaves, slope};
  return mask_from_field([&](int x, int z) { return faults.at(x, z); });
}
