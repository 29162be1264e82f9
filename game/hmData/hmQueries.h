// Whole-grid and local queries of the terrain that HeightmapData points at: the
// highest ground under a square, ray hits, a ground plane fitted in an ellipse,
// the height range and its recentring, and flooding.
#pragma once

#include <xmmintrin.h>

namespace HeightmapData {

// max over the square [x - r, x + r] x [z - r, z + r] of the bilinear land
// height (plus the fluid thickness when withFluid) minus pos.y, in all lanes.
__m128 calcSquareDepth(__m128 pos, float halfSize, bool withFluid);
void calcHtRange(float& minOut, float& maxOut);
// Centres the land heights around 0 (targets unchanged); returns half the range.
float recenterHt();
// Adds the depth to every cell's signed fluid depth; lava simply cancels.
void addWaterEverywhere(float depth);

}  // namespace HeightmapData

// Samples the ray once per cell of horizontal travel up to t; on a hit t becomes
// the hit's parameter. A ray shorter than one cell tests its origin only.
bool trace_hmap_ray(__m128 origin, __m128 dir, float& t);
// Least-squares plane (n.x, n.y, n.z, w) with n.y >= 0 through the land of the
// cells inside the ellipse; with no cell inside, the flat plane through the land
// at the centre.
__m128 calc_ground_plane_in_ellipse(float cx, float cz, float dirX, float dirZ, float a, float b);
