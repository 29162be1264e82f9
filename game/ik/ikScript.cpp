/*
 * Registers the action classes with a Squirrel VM, giving each its script name, its base's name
 * and a constructor built from script_ctor. The template arguments after the class are the
 * constructor's parameter types, so they fix what a script passes.
 */
#include "ik/ikScript.h"

#include "gen/scriptCtor.h"

namespace {

// Fixes the base to "IKAction" and adds nothing but a constructor; a class with methods or another
// base needs its own chain in bind_ik_classes.
template <class T, class... A>
void bind_action(SQVM* vm, const char* name) {
  sqbind::ClassBinder<T>(vm, name, "IKAction").ctor(&script_ctor<T, A...>);
}

}  // namespace

void bind_ik_classes(SQVM* vm) {
  sqbind::ClassBinder<IKAction>(vm, "IKAction", nullptr).ctor(&script_ctor<IKAction>);
  // Written out because addAction has to be chained to this binder.
  sqbind::ClassBinder<IKRepeat>(vm, "IKRepeat", "IKAction")
      .ctor(&script_ctor<IKRepeat, int>)
      .method(&IKRepeat::addAction, "addAction");
  bind_action<IKMapRigid, GameObjId>(vm, "IKMapRigid");
  bind_action<IKCapturePose, GameObjId>(vm, "IKCapturePose");
  bind_action<IKCopyTransform, GameObjId, GameObjId>(vm, "IKCopyTransform");
  bind_action<IKMoveParticleToTarget, GameObjId, int>(vm, "IKMoveParticleToTarget");
  bind_action<IKPreAim, GameObjId>(vm, "IKPreAim");
  bind_action<IKApplyLimb, GameObjId, GameObjId, int, int, __m128>(vm, "IKApplyLimb");
  bind_action<IKApplySplineForward, GameObjId, int, int, int>(vm, "IKApplySplineForward");
  bind_action<IKApplySplineBackward, GameObjId, int, int, int>(vm, "IKApplySplineBackward");
  bind_action<IKSolveLengthConstraints, IKSolver*>(vm, "IKSolveLengthConstraints");
  bind_action<IKSolveAngularConstraints>(vm, "IKSolveAngularConstraints");
  bind_action<IKKneeConstraint, int>(vm, "IKKneeConstraint");
  // The null base keeps this record outside the IKAction family.
  sqbind::ClassBinder<IKAngularConstraint>(vm, "IKAngularConstraint", nullptr)
      .ctor(&script_ctor<IKAngularConstraint>);
}
