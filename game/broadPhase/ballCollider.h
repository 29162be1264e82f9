// The collision shape of a rigid object: a few balls covering its point-cloud
// model, found by k-means over the model's points. One collider is shared by
// every world state's copy of its owner (and the model's cache) through a plain
// reference count; it never changes after construction.
//
// Every test takes the owner's transform and scale: a ball's world centre is
// (x, y, z, 1) x tm and its world radius w * scale. Offsets along x and z are
// wrapped onto the 512-unit torus.
#pragma once

#include "cont/qy_dynArray.h"
#include "cont/qy_genSlice.h"
#include "ecs/qy_componentAlloc.h"
#include "misc/qy_matrix.h"

class BallCollider : public EngineHeapAlloc {
 public:
  DynArray<__m128> balls;  // centre (x, y, z) in model space, radius in w; ball i is cluster i
  int refCount = 1;

  // (min x, min z, max x, max z) of the balls in world space, unwrapped; an
  // inverted box without balls.
  __m128 computeBox(const Matrix44& tm, float scale) const;
  // Whether a ball at pos touches or overlaps any ball.
  bool hitTest(__m128 pos, float radius, const Matrix44& tm, float scale) const;
  // Whether a ball at pos penetrates the collider; for the deepest ball (the
  // first of equally deep ones) the contact points go to the out-parameters,
  // which stay untouched without a hit. `flat` compares in the ground plane.
  bool collideBall(__m128 pos, float radius, __m128& hitPoint, __m128& colliderPoint, const Matrix44& tm,
                   float scale, bool flat) const;
  // Frees the collider with its last reference.
  void delRef();
};

// k = numBalls clamped to [1, 256] and to the point count. Reorders `points`
// (the first k become the initial centres). Returns a collider with one
// reference, the caller's.
BallCollider* create_ball_collider(const GenSlice<__m128>& points, int numBalls, int iterations);

// The closest point of the bilinear patch y = h(u, v) over the unit square to
// p = (u, height, v), by alternating exact line projections starting from v.
void bilinear_closest_point(float& u, float& v, __m128 p, float h00, float h10, float h01, float h11,
                            int iterations);
