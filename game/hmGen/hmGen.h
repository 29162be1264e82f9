// The terrain generators world scripts layer to shape a new world. Each adds to
// the land (or to a given map) of the generated world through HeightmapData's
// pointers, draws its random numbers from game_rnd_seed and its noise from
// game_noise in a fixed order, so the same seed and script give the same world.
// None may run beside another user of those two globals.
//
// The requirements below are fatal assertions for native callers; the script
// natives test them first with the check_* functions, which give the text of
// the failed condition or null.
#pragma once

#include "misc/qy_ramp.h"
#include "misc/qy_vec4.h"

namespace HeightmapData {

// Fractal subdivision noise into a 512 x 512 buffer: eight B-spline levels, the
// amplitude scaled by `ratio` per level. Not normalised.
void makeFastNoise(float* out, float amplitude, float ratio);
// Requires 0 <= minHeight <= maxHeight. Colours, when given, blend toward the
// ramp at the noise value with its alpha byte replaced by `alpha`.
void addFastNoise(float minHeight, float maxHeight, const ColorRamp* colors, int alpha, float ratio);
// Requires 0 <= minHeight <= maxHeight and tile a positive power of two.
void addSimplexNoise(float minHeight, float maxHeight, int tile, int octaves, float persistence);
// Requires tile > 0; radius in Voronoi cells.
void addVoronoiHills(int tile, float minHeight, float maxHeight, float radius);
// Requires tile > 0.
void genVoronoiFaults(int tile, float minHeight, float maxHeight, float noiseAmount, int noiseScale, int octaves,
                      float slope);
// Only ever lowers `map`.
void genCrater(Point2 center, float radius, float depth, float* map);
void genFault(Point2 center, Point2 dir, float height, float level, float noise, const ColorRamp* colors, int alpha,
              float* map);

}  // namespace HeightmapData

const char* check_height_range(float minHeight, float maxHeight);
const char* check_simplex_noise(float minHeight, float maxHeight, int tile);
const char* check_voronoi_tile(int tile);
