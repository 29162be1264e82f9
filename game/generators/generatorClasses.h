// The script class names of the generators' native types, and the free hooks
// of the classes whose instances own or share native records.
#pragma once

#include "genericSDF.h"
#include "voxelGrowth.h"
#include "zellBind.h"

struct PointCloudGenPoint;

template <>
inline const char* zellClassName<GenericSDF>() {
  return "GenericSDF";
}
template <>
inline const char* zellClassName<VoxelGrowth>() {
  return "VoxelGrowth";
}
template <>
inline const char* zellClassName<VoxelGrowthPoint>() {
  return "VoxelGrowthPoint";
}
template <>
inline const char* zellClassName<PointCloudGenPoint>() {
  return "PCGPoint";
}

// The instance only: its record belongs to other code.
void zell_free_none(ZellBaseClass* inst);
// The instance and its 64-byte engine-heap record.
void zell_free_point_copy(ZellBaseClass* inst);
