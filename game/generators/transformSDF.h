// A field placed by position, rotation and scale. Points are row vectors
// multiplied from the left; a non-uniform scale makes the distance an estimate
// (the child's distance times the largest scale).
#pragma once

#include "genericSDF.h"

struct TransformSDF : GenericSDF {
  GenericSDF* child;
  float maxScale;
  __m128 xform[4];
  __m128 invXform[4];

  // q need not be unit length; a matrix without a finite inverse is a script error.
  TransformSDF(GenericSDF* child, __m128 position, __m128 rotation, __m128 scale);
  ~TransformSDF() override { child->delRef(); }
  void getBounds(__m128& min, __m128& max) const override;
  float distance(__m128 p, __m128& grad) const override;
};

// The rotation rows of quaternion q, each scaled by s's x, y and z in turn.
void quat_rows(__m128 q, __m128 s, __m128 rows[3]);
// The full 4 x 4 inverse by cofactors; false when singular or not finite.
bool invert_rows(const __m128 m[4], __m128 out[4]);
