/*
 * Evaluates a hill or fault height for one land cell from the Voronoi points near it. Both fields
 * hash a point's id into a table that draw_voronoi_heights must have filled beforehand. Evaluation
 * itself draws no random numbers, so rows can run on several workers.
 */
#include "voronoiFields.h"

#include <cmath>

#include "genCommon.h"
#include "misc/qy_noise.h"

namespace {

float height_of(const float* heights, int id) {
  const uint8_t* perm = game_noise.perm;
  // The inner lookup plus the low byte can reach 510, so perm must hold more than 256 entries.
  return heights[perm[perm[(id >> 16) & 255] + (id & 255)]];
}

// noiseAmount * sum of 0.5^k tiled_noise2 over the octaves, the period doubling.
float fault_displacement(float a, float b, float period, int octaves, float amount) {
  float sum = 0.0f, weight = 1.0f;
  for (int k = 0; k < octaves; k++) {
    sum += weight * tiled_noise2(game_noise, a, b, period);
    a = 2.0f * a + 0.5f;
    b = 2.0f * b + 0.5f;
    period *= 2.0f;
    weight *= 0.5f;
  }
  return amount * sum;
}

}  // namespace

void draw_voronoi_heights(float heights[kVoronoiHeights], float minHeight, float maxHeight) {
  for (int i = 0; i < kVoronoiHeights; i++) heights[i] = minHeight + gen_uniform() * (maxHeight - minHeight);
}

float VoronoiHills::at(int x, int z) const {
  const float scale = float(tile) / float(HMAP_SIZE);
  Point2 points[9];
  int ids[9];
  tiled_voronoi_noise2_all9(game_noise, float(x) * scale, float(z) * scale, tile, points, ids);
  float value = 0.0f;
  for (int i = 0; i < 9; i++) {
    // g falls from 1 at the point to 0 at distance radius: radius 2 and distance 1 give 0.75.
    float g = 1.0f - (points[i].x * points[i].x + points[i].y * points[i].y) / (radius * radius);
    if (g <= 0.0f) continue;
    float candidate = height_of(heights, ids[i]) * g;
    // Overlapping hills take the maximum, not the sum, and a negative height never beats the
    // starting 0.
    if (candidate > value) value = candidate;
  }
  return value;
}

float VoronoiFaults::at(int x, int z) const {
  const float period = float(tile * noiseScale);
  const float noiseStep = period / float(HMAP_SIZE);
  float dx = fault_displacement(float(x) * noiseStep, float(z) * noiseStep, period, octaves, noiseAmount);
  // Swapping the coordinates gets a second displacement from the same noise.
  float dz = fault_displacement(float(z) * noiseStep, float(x) * noiseStep, period, octaves, noiseAmount);
  const float scale = float(tile) / float(HMAP_SIZE);
  float d2[4];
  int ids[4];
  tiled_voronoi_noise2_near4(game_noise, float(x) * scale + dx, float(z) * scale + dz, tile, d2, ids, nullptr);
  float h0 = height_of(heights, ids[0]), h1 = height_of(heights, ids[1]);
  float diff = fabsf(h0 - h1);
  // Dividing by the height difference widens the ramp for taller steps: with diff 20 and slope 2,
  // t reaches 1 at a gap of 10 land cells. The 0.1 floor avoids dividing by zero between equal
  // plateaus.
  float t = (sqrtf(d2[1]) - sqrtf(d2[0])) * slope * 512.0f / float(tile) / (diff > 0.1f ? diff : 0.1f);
  // At the border t = 0 gives the mean of both heights, so the two sides meet. With h0 = 10, h1 =
  // 4 and t = 0.5 the result is 8.5, and t = 1 gives h0.
  return t <= 1.0f ? (h0 + (h0 - h1) * t + h1) / 2.0f : h0;
}
