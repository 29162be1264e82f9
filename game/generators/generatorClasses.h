// The script class names of the generators' native types, the free hooks of
// their classes (called with the instance when its last reference goes; the
// instance's own cell is freed by the caller), and the children of a union,
// intersection or cut collected from a script's variable arguments.
#pragma once

#include "genericSDF.h"
#include "sdfCombiners.h"
#include "voxelGrowth.h"
#include "zellNative.h"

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

// The instance's SDF loses the reference the instance held.
void zellFreeRefCounted(ZellBaseClass* inst);
// The 64-byte engine-heap copy of a surface point.
void zell_free_point_copy(ZellBaseClass* inst);
// The voxel shape the instance owns.
void zell_free_voxel_growth(ZellBaseClass* inst);

// Each argument in order: an instance (null skipped) must be an SDF and
// becomes a child; an array adds its SDF instances, one level deep; other
// values are skipped. No child is the run-time error "need at least one child".
template <class T>
T* make_array_sdf_from_args(ZellVM* vm, const ZellRawValue* args, int count) {
  T* s = new T;
  s->children.reserve(count);
  auto add = [&](ZellRawValue v) {
    if (GenericSDF* child = zellGetNative<GenericSDF>(vm, v)) s->addChild(child);
  };
  for (int i = 0; i < count; i++) {
    if (args[i].tag == ZT_INSTANCE) {
      add(args[i]);
    } else if (args[i].tag == ZT_ARRAY && args[i].payload) {
      ZellArray* array = unpack_ptr32<ZellArray>(args[i].payload);
      if (array->num > 1) s->children.reserve(s->children.cap + array->num - 1);
      for (int j = 0; j < array->num; j++) add({array->at(j).tag, array->at(j).payload});
    }
  }
  if (s->children.empty()) {
    delete s;
    throw_zell_error("need at least one child");
  }
  return s;
}
