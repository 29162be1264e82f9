// The instance records of the point-cloud models as the queuing code writes
// them and "uberPCloud.sh" reads them (stream 1 of the model classes'
// declarations). Colours are Direct3D colours: bits 16-23 red, 0-7 blue.
#pragma once

#include <cstdint>

// Rigid models: the object's matrix, rows 0-2 (scaled axes; usage indices
// 11-13) and the position (index 10), and a tint multiplied into every point.
struct PCloudRigidInstance {
  float row[3][3];
  float pos[3];
  uint32_t tint;
};
static_assert(sizeof(PCloudRigidInstance) == 52);

// Spline models: the model's z from 0 to 1 (after the division by the root's
// "length") runs along a cubic Hermite curve from p0 to p1 with tangents
// t0.xyz and t1.xyz; x and y are scaled by t0.w at the start and t1.w at the
// end and lie across the curve with "up" blended from up0 to up1 (packed as
// normals); tints blend from tint0 to tint1.
struct PCloudSplineInstance {
  float p0[3];
  float p1[3];
  float t0[4];
  float t1[4];
  uint32_t up0, up1;
  uint32_t tint0, tint1;
};
static_assert(sizeof(PCloudSplineInstance) == 72);
