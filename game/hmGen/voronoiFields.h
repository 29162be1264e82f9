// Voronoi hill and fault fields, one cell at a time, so the land generators can
// add them and the mask generators store them. Each field reads 256 heights
// drawn before its cell loop; a feature point's height is looked up through
// game_noise's permutation by its cell id.
#pragma once

constexpr int kVoronoiHeights = 256;

// heights[i] = minHeight + U * (maxHeight - minHeight), i = 0..255 in order.
void draw_voronoi_heights(float heights[kVoronoiHeights], float minHeight, float maxHeight);

struct VoronoiHills {
  const float* heights;
  int tile;      // Voronoi cells across the world
  float radius;  // in Voronoi cells

  // The highest hill over the cell, at least 0.
  float at(int x, int z) const;
};

struct VoronoiFaults {
  const float* heights;
  int tile;
  float noiseAmount;
  int noiseScale;
  int octaves;
  float slope;

  // The nearer plateau's height, blended toward the neighbour's near a border.
  float at(int x, int z) const;
};
