// Small whole-cloud passes: bounding sphere, smallest point, node transforms
// and collision balls.
#include <cmath>

#include "misc/qy_profiler.h"
#include "pcloud.h"

#pragma GCC diagnostic ignored "-Wignored-attributes"  // DynArray<__m128>

// Centres the sphere on the box around the point centres, then takes the farthest reach of a
// point, its radius being half its size times k. For points at x = 0 and 4 of size 2 with k = 1,
// the centre is x = 2 and the reach 2 + 1 = 3, returned as 3.03 with the one per cent margin.
__m128 PointCloud::calcBoundingSphere(float k) const {
  ProfilerBlock block("PointCloud::calcBoundingSphere", 0);
  ASSERT(posiCh>=0 && sizeCh>=0);
  ASSERT(numPoints>0);
  float lo[3], hi[3];
  for (int i = 0; i < numPoints; i++) {
    float p[4];
    _mm_storeu_ps(p, position(i));
    for (int a = 0; a < 3; a++) {
      if (i == 0 || p[a] < lo[a]) lo[a] = p[a];
      if (i == 0 || p[a] > hi[a]) hi[a] = p[a];
    }
  }
  float c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  float radius = 0;
  for (int i = 0; i < numPoints; i++) {
    float p[4];
    _mm_storeu_ps(p, position(i));
    float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
    float r = sqrtf(dx * dx + dy * dy + dz * dz) + k * 0.5f * sizeOf(i);
    if (r > radius) radius = r;
  }
  return make_vec4(c[0], c[1], c[2], radius * 1.01f);
}

float PointCloud::calcMinPointSize() const {
  ProfilerBlock block("PointCloud::calcMinPointSize", 0);
  ASSERT(sizeCh>=0);
  ASSERT(numPoints>0);
  float m = sizeOf(0);
  for (int i = 1; i < numPoints; i++)
    if (sizeOf(i) < m) m = sizeOf(i);
  return m;
}

// A chain longer than the node count can only be a cycle made in memory; it
// is cut there rather than followed forever.
Matrix44 PointCloud::calcNodeWtm(int node) const {
  // An index outside the list, such as the -1 of a missing parent, gives a default-constructed
  // matrix.
  if (node < 0 || node >= nodes.size()) return Matrix44();
  Matrix44 m = nodes[node].matrix;
  int p = nodes[node].parent;
  for (int steps = 0; p >= 0 && p < nodes.size() && steps < nodes.size(); steps++) {
    // Row 3 holds the translation, so the child's transform stands on the left and is applied
    // before its parent's.
    m = m * nodes[p].matrix;
    p = nodes[p].parent;
  }
  return m;
}

// Ball i belongs to record i, with the radius in w: a size of 3 gives 1.5.
void PointCloud::getBalls(DynArray<__m128>& out) const {
  ASSERT(numPoints>0);
  ASSERT(posiCh>=0);
  ASSERT(sizeCh>=0);
  out.resize(numPoints);
  for (int i = 0; i < numPoints; i++) {
    float p[4];
    _mm_storeu_ps(p, position(i));
    out[i] = make_vec4(p[0], p[1], p[2], sizeOf(i) * 0.5f);
  }
}
