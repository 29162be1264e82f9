// A voxel shape for grown objects: one surface point per surface voxel of a
// solid, and a bit grid of the solid voxels behind the surface. Scripts add
// and carve signed-distance fields, grow the surface along its normals, paint
// per-point values and export the points as a point cloud.
//
// Removals are batched: an operation queues indices on `killList` and removes
// them at its end by swap-with-last in descending order. A point queued
// because its voxel turned solid leaves the map at once (nothing looks up a
// solid voxel), so the map's deleted slots are reused during the operation
// rather than piling up until its end.
#pragma once

#include "cont/qy_dynArray.h"
#include "genericSDF.h"
#include "occupancyGrid.h"
#include "voxelMap.h"
#include "voxelPoint.h"

struct ZellVM;
struct ZellClosure;
struct ZellTable;

// What getPoint and the paint function hand to scripts: 64 bytes.
struct alignas(16) VoxelGrowthPoint {
  __m128 p;  // world position
  __m128 n;
  float gdist;
  float c0, c1, c2, c3, c4;
};
static_assert(sizeof(VoxelGrowthPoint) == 64);

class VoxelGrowth {
 public:
  DynArray<VoxelPoint> points;
  DynArray<int> killList;
  DynArray<CollapsedPoint> collapsed;
  OccupancyGrid occupancy;
  VoxelMap voxelMap;
  float voxelSize;

  // A size that is not finite and positive is a script error.
  explicit VoxelGrowth(float voxelSize);
  VoxelGrowth(const VoxelGrowth&) = delete;
  VoxelGrowth& operator=(const VoxelGrowth&) = delete;
  static void* operator new(size_t bytes) { return dlmalloc(bytes); }
  static void operator delete(void* p) { dlfree(p); }

  // Fields (a null field is the script error "null instance").
  void addSDF(GenericSDF* sdf, ZellTable* paint);
  void intersectSDF(GenericSDF* sdf, ZellTable* paint);
  void cutSDF(GenericSDF* sdf, ZellTable* paint);
  void addSphere(__m128 centre, float radius, ZellTable* paint);
  void addCapsule(__m128 a, __m128 b, float radius, ZellTable* paint);
  void cutCapsule(__m128 a, __m128 b, float radius, ZellTable* paint);

  // Growth.
  bool growthStep();
  float maxGdist() const;
  bool grow(float time, float smoothing);

  // Painting. paintNoise reads the run's noise through the owner VM.
  void paintAll(ZellTable* paint);
  void paintSphere(__m128 centre, float radius, float falloff, ZellTable* paint);
  void paintCapsule(__m128 a, __m128 b, float radius, float falloff, ZellTable* paint);
  void paintNoise(ZellVM* owner, __m128 offset, __m128 rotation, __m128 scale, int octaves, ZellTable* paint);
  void smoothNormals(float amount);
  static void applyPaint(VoxelPoint& point, float w, const PaintParams& paint);

  // Export.
  void setPCloud(const char* name, ZellTable* params);
  void setVoxelPCloud(const char* name);

  // Access.
  int numPoints() const { return points.size(); }
  // A 64-byte engine-heap copy; an index out of range is a script error.
  VoxelGrowthPoint* getPoint(int index) const;
  __m128 worldPosition(const VoxelPoint& point) const;
  VoxelGrowthPoint pointRecord(const VoxelPoint& point) const;

  // The bookkeeping the operations share.
  int addPoint(__m128 offset, __m128 normal, int x, int y, int z, const float values[6]);
  int findPoint(int x, int y, int z) const;
  // The index of the point in voxel (x, y, z); when there is none, the voxel
  // is mapped to the index the next appended point gets and the result is
  // -1: one probe of the map where a look-up and an insertion took two.
  int findOrClaim(int x, int y, int z);
  // addPoint for a voxel findOrClaim has just claimed.
  int appendPoint(__m128 offset, __m128 normal, int x, int y, int z, const float values[6]);
  // Queues the point of a voxel just made solid, if any, for removal and
  // takes its key out of the map at once: nothing looks up a solid voxel.
  void unmapForKill(int x, int y, int z);
  void collapsePoint(int index);
  void checkCollapsedPoints();
  void killPoints();

 private:
  void addField(const GenericSDF& sdf, const PaintParams& paint);
  void intersectField(const GenericSDF& sdf, const PaintParams& paint);
  // Starts loading the map bucket and grid bytes a growing point will touch;
  // returns the key of the first voxel it enters (the empty key if none).
  uint64_t prefetchMove(const VoxelPoint& p) const;
  // Starts loading the record of the point the voxel holds, if any.
  void prefetchHolder(uint64_t key) const;
  // The same for entry c of `collapsed` and entry j of `killList`.
  void prefetchRefill(int c) const;
  void prefetchKill(int j) const;
  void mergePoint(VoxelPoint& k, __m128 q, __m128 n, const float values[6]);
  void replacePoint(VoxelPoint& k, __m128 q, __m128 n, const float values[6]);
  void solidify(int x, int y, int z);
  void clearOrKill(int x, int y, int z);
};

// (a + b) * rsqrt(|a + b|^2), the approximate normalisation of merges.
__m128 merge_normals(__m128 a, __m128 b);
// Divides by the length over x, y, z; zero stays zero.
__m128 normalize3(__m128 v);
