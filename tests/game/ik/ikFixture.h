// A world state standing in for the state a step builds, with helpers that add
// objects and solvers with particles.
#pragma once

#include <gtest/gtest.h>

#include "gen/gameobjWorldState.h"
#include "ik/ikActions.h"

// Compares x, y and z by their largest difference and ignores w, also when given quaternions.
// Coordinates are not wrapped, so 1 and 513 differ.
inline ::testing::AssertionResult near3(__m128 a, __m128 b, float eps = 1e-4f) {
  __m128 d = a - b;
  float m = fmaxf(fmaxf(fabsf(getx(d)), fabsf(gety(d))), fabsf(getz(d)));
  if (m <= eps) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << getx(a) << ", " << gety(a) << ", " << getz(a) << ") vs (" << getx(b)
                                       << ", " << gety(b) << ", " << getz(b) << ")";
}

// Counts its runs and the rigid moves passed to it.
class CountingAction : public IKAction {
 public:
  int runs = 0, moves = 0;
  void perform(IKSolverFields*) override { runs++; }
  void transform(__m128, __m128, float) override { moves++; }
};

// Points the global new_state at a world owned by the fixture and clears it again before that
// world is destroyed.
class IKWorld : public ::testing::Test {
 protected:
  GameObjWorldState state{nullptr};
  IKSolver solver;

  void SetUp() override { new_state = &state; }
  void TearDown() override { new_state = nullptr; }

  // Velocity can be read through moving() only for objects added with `moving` set; a nonzero
  // `next` gives the object a spline model that links to it.
  GameObjId addObject(__m128 pos, __m128 rot = quat_identity(), bool moving = false, GameObjId next = GameObjId()) {
    GameObj b;
    b.compTransform = new Transform;
    b.compTransform->pos = pos;
    b.compTransform->rot = rot;
    if (moving) b.compMoving = new Moving;
    if (next != 0) {
      b.compSplineModel = new SplineModel;
      b.compSplineModel->nextObj = next;
    }
    return state.add(&b).getId();
  }
  Transform* tr(GameObjId id) { return state.getGameObj(id).getTransform(); }
  Moving* moving(GameObjId id) { return state.getGameObj(id).getMoving(); }
  // Returns the new particle's index, which counts from 0 again once the particles are erased. All
  // particles share one owner id, and w is 1.
  int particle(float x, float y, float z) { return solver.addParticlePos(GameObjId(1), solver.particles.num, make_vec4(x, y, z, 1)); }
  __m128 pos(int i) { return solver.particles[i].pos; }
  __m128 vel(int i) { return solver.particles[i].vel; }
};
