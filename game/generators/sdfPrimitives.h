// The primitive fields: sphere, capsule and plane.
#pragma once

#include "genericSDF.h"

struct SphereSDF : GenericSDF {
  __m128 centre;
  float radius;

  SphereSDF(__m128 centre, float radius) : centre(centre), radius(radius) {}
  void getBounds(__m128& min, __m128& max) const override;
  float distance(__m128 p, __m128& grad) const override;
};

// Ends that (nearly) coincide degenerate to a sphere around a with a tiny
// vertical segment, so the division stays finite.
struct CapsuleSDF : GenericSDF {
  __m128 a;
  __m128 b;
  __m128 axis;
  __m128 axisOverLenSq;
  float radius;

  CapsuleSDF(__m128 a, __m128 b, float radius);
  void getBounds(__m128& min, __m128& max) const override;
  float distance(__m128 p, __m128& grad) const override;
};

// plane: x, y, z the (not normalised) normal, w the offset.
struct PlaneSDF : GenericSDF {
  __m128 plane;

  explicit PlaneSDF(__m128 plane) : plane(plane) {}
  // Through `point` with the given normal, as scripts build it.
  static __m128 fromNormalAndPoint(__m128 normal, __m128 point);
  void getBounds(__m128& min, __m128& max) const override;
  float distance(__m128 p, __m128& grad) const override;
};
