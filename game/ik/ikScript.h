// The inverse-kinematics action classes as script classes, for the game-logic
// module's binding of the game-object classes into a VM.
#pragma once

#include "gen/gameobjScript.h"
#include "ik/ikActions.h"
#include "squirrel/sqbind_tags.h"

SQBIND_CLASS(IKAction, "IKAction", Counted);
SQBIND_CLASS(IKRepeat, "IKRepeat", Counted);
SQBIND_CLASS(IKMapRigid, "IKMapRigid", Counted);
SQBIND_CLASS(IKCapturePose, "IKCapturePose", Counted);
SQBIND_CLASS(IKCopyTransform, "IKCopyTransform", Counted);
SQBIND_CLASS(IKMoveParticleToTarget, "IKMoveParticleToTarget", Counted);
SQBIND_CLASS(IKPreAim, "IKPreAim", Counted);
SQBIND_CLASS(IKApplyLimb, "IKApplyLimb", Counted);
SQBIND_CLASS(IKApplySplineForward, "IKApplySplineForward", Counted);
SQBIND_CLASS(IKApplySplineBackward, "IKApplySplineBackward", Counted);
SQBIND_CLASS(IKSolveLengthConstraints, "IKSolveLengthConstraints", Counted);
SQBIND_CLASS(IKSolveAngularConstraints, "IKSolveAngularConstraints", Counted);
SQBIND_CLASS(IKKneeConstraint, "IKKneeConstraint", Counted);
// A plain record that no action keeps: freed with its instance.
SQBIND_CLASS(IKAngularConstraint, "IKAngularConstraint", HeapBlock);

// IKAction, then every action derived from it with its script constructor
// (IKRepeat with "addAction"), and IKAngularConstraint.
void bind_ik_classes(SQVM* vm);
