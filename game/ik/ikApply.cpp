// Actions that write particles back into objects: limbs and spline segments.
// Each new rotation is an object's rotation followed by the shortest arc that
// turns that rotation's z axis onto the wanted direction.
#include "ik/ikActions.h"
#include "ik/ikLookup.h"
#include "ik/ikMath.h"

namespace {

__m128 z_axis(__m128 q) { return quat_rows(q).r[2]; }

// q followed by the turn of its z axis onto `dir`.
__m128 aim_z(__m128 q, __m128 dir) { return quat_then(q, shortest_arc(dir, z_axis(q))); }

// Sets the object's position and, when it moves, its velocity from a particle.
void place(const GameObj_Stored& o, Transform* tr, const IKParticle& p) {
  tr->pos = p.pos;
  if (Moving* m = o.getMoving()) m->vel = p.vel;
}

}  // namespace

void IKApplyLimb::perform(IKSolverFields* solver) {
  if (checkIndices(solver->particles.num)) return;
  GameObj_Stored o = ik_object(limb);
  Transform* tr = o.getTransform();
  if (!tr) return;
  place(o, tr, solver->particles[from]);
  Transform* parentTr = ik_transform(parent);
  if (!parentTr) return;
  __m128 joint = quat_then(localRot, parentTr->rot);
  tr->rot = aim_z(joint, wrapped_diff(solver->particles[to].pos, tr->pos));
}

bool IKApplySpline::tangent(const IKSolverFields& s, __m128 placed, __m128& t) const {
  if (after == -1 && before == -1) return false;
  __m128 ahead = after == -1 ? placed : s.particles[after].pos;
  __m128 behind = before == -1 ? placed : s.particles[before].pos;
  t = wrapped_diff(ahead, behind);
  return true;
}

void IKApplySplineForward::perform(IKSolverFields* solver) {
  if (checkIndices(solver->particles.num)) return;
  GameObj_Stored o = ik_object(obj);
  Transform* tr = o.getTransform();
  SplineModel* spline = o.getSplineModel();
  if (!tr || !spline) return;
  GameObj_Stored next = ik_object(spline->nextObj);
  Transform* nextTr = next.getTransform();
  if (!nextTr) return;
  place(next, nextTr, solver->particles[at]);
  __m128 t;
  if (tangent(*solver, nextTr->pos, t)) nextTr->rot = aim_z(tr->rot, t);
}

void IKApplySplineBackward::perform(IKSolverFields* solver) {
  if (checkIndices(solver->particles.num)) return;
  GameObj_Stored o = ik_object(obj);
  Transform* tr = o.getTransform();
  SplineModel* spline = o.getSplineModel();
  if (!tr || !spline) return;
  place(o, tr, solver->particles[at]);
  __m128 t;
  if (!tangent(*solver, tr->pos, t)) return;
  Transform* nextTr = ik_transform(spline->nextObj);
  if (nextTr) tr->rot = aim_z(nextTr->rot, t);
}
