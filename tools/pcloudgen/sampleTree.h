// Generated point clouds for the sample data, the tests and the benchmarks: a
// tree of a trunk and a crown of leaf clusters, in the channel order of the
// procedural generators, and the grey-scale brush images.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "pcloud.h"

struct SampleTreeSpec {
  int trunkPoints = 1500;
  int clusters = 12;
  int clusterPoints = 400;
  float spread = 1;  // crown width and height scale, for clouds with many clusters
  uint64_t seed = 1;
  uint8_t barkBrush = 0, leafBrush = 1;
};

// Points in the order trunk, then cluster by cluster; root parameter
// "sparsity", a child node "crown" above the trunk.
void make_sample_tree(PointCloud& c, const SampleTreeSpec& spec);
// n points on a sphere shell of radius r with outward normals.
void make_sphere_shell(PointCloud& c, int n, float r);

// Brush k of the sample set as size x size grey bytes (255 opaque), rows top first.
void make_brush_image(const char* name, int size, DynArray<uint8_t>& grey);
extern const char* const sample_brush_names[4];  // sorted ignoring case
