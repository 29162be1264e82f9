// Actions that pull particles from objects, and the object copy.
#include <cstdio>

#include "ik/ikActions.h"
#include "ik/ikLookup.h"
#include "ik/ikMath.h"
#include "ik/ikRecords.h"
#include "misc/qy_messages.h"

namespace {

// An object without a Moving part counts as standing still, so particles mapped from it get zero
// velocity.
__m128 velocity_of(const GameObj_Stored& o) {
  Moving* m = o.getMoving();
  return m ? m->vel : vzero();
}

// The repeats walked on this thread. Trees built from the top down escape the
// nesting check of addAction, so the walks bound themselves.
thread_local int walk_depth = 0;

// Counts through its constructor and destructor, so the depth also falls again on an early return
// or an exception.
struct WalkNest {
  WalkNest() { walk_depth++; }
  ~WalkNest() { walk_depth--; }
};

// Expects the caller's WalkNest to exist already, so the outermost repeat sees a depth of 1. An
// empty repeat passes at any depth because it has nothing to walk. The error is only reported:
// this repeat is skipped and its parent goes on.
bool too_deep_to_walk(const IKRepeat& r) {
  if (walk_depth <= kMaxIKNesting || !r.actions.num) return false;
  char text[64];
  snprintf(text, sizeof text, "IK actions nested deeper than %d levels", kMaxIKNesting);
  set_error_message(text);
  return true;
}

}  // namespace

void IKRepeat::perform(IKSolverFields* solver) {
  WalkNest nest;
  if (too_deep_to_walk(*this)) return;
  // The bound is inclusive: iterations = 0 still gives one pass, and 3 gives four.
  for (int pass = 0; pass <= iterations; pass++)
    for (int i = 0; i < actions.num; i++) actions[i]->perform(solver);
}

// Goes through the children once, whatever the number of iterations.
void IKRepeat::transform(__m128 rot, __m128 pos, float scale) {
  WalkNest nest;
  if (too_deep_to_walk(*this)) return;
  for (IKAction* a : actions) a->transform(rot, pos, scale);
}

// The local position is the object's origin until finalize measures the real one.
void IKMapRigid::addParticle(int particle) { points.push({make_vec4(0, 0, 0, 1), particle}); }

// Stores where each particle sits in the object's space right now, so perform with the same
// transform puts it back there. Call it after the points are added and the particles are placed.
void IKMapRigid::finalize(IKSolverFields* solver, Transform* tr) {
  ASSERT(solver);
  ASSERT(tr);
  Matrix44 inv = tr->computeTM().inverse();
  for (IKRigidPoint& p : points) p.lpos = transform4(solver->particles[p.particle].pos, inv);
}

void IKMapRigid::perform(IKSolverFields* solver) {
  if (checkIndices(solver->particles.num)) return;
  GameObj_Stored o = ik_object(target);
  Transform* tr = o.getTransform();
  if (!tr) return;
  Matrix44 tm = tr->computeTM();
  __m128 v = velocity_of(o);
  for (const IKRigidPoint& p : points) {
    IKParticle& q = solver->particles[p.particle];
    q.pos = transform4(p.lpos, tm);
    q.vel = v;
  }
}

// Fixes the pose at the current particle count; checkIndices later refuses any other count.
void IKCapturePose::finalize(IKSolverFields* solver, Transform* tr) {
  ASSERT(solver);
  ASSERT(tr);
  Matrix44 inv = tr->computeTM().inverse();
  lpos.resize(solver->particles.num);
  for (int i = 0; i < lpos.num; i++) lpos[i] = transform4(solver->particles[i].pos, inv);
}

// A pose that does not match the particles (a script's doing) does nothing.
void IKCapturePose::perform(IKSolverFields* solver) {
  if (checkIndices(solver->particles.num)) return;
  GameObj_Stored o = ik_object(target);
  Transform* tr = o.getTransform();
  if (!tr) return;
  Matrix44 tm = tr->computeTM();
  __m128 v = velocity_of(o);
  for (int i = 0; i < lpos.num; i++) {
    solver->particles[i].pos = transform4(lpos[i], tm);
    solver->particles[i].vel = v;
  }
}

// Works on objects alone and uses no particles. Nothing is written unless both transforms exist,
// and the velocity is copied only when both objects have a Moving part.
void IKCopyTransform::perform(IKSolverFields*) {
  GameObj_Stored from = ik_object(source);
  Transform* src = from.getTransform();
  if (!src) return;
  GameObj_Stored to = ik_object(target);
  Transform* dst = to.getTransform();
  if (!dst) return;
  dst->pos = src->pos;
  dst->rot = src->rot;
  dst->scl = src->scl;
  Moving* srcMoving = from.getMoving();
  Moving* dstMoving = to.getMoving();
  if (srcMoving && dstMoving) dstMoving->vel = srcMoving->vel;
}

void IKMoveParticleToTarget::perform(IKSolverFields* solver) {
  if (checkIndices(solver->particles.num)) return;
  Transform* tr = ik_transform(target);
  if (!tr) return;
  __m128& pos = solver->particles[particle].pos;
  // Adding the wrapped difference moves the particle the short way round the world, instead of
  // jumping to the target's raw coordinates.
  pos = pos + wrapped_diff(tr->pos, pos);
}
