// Every script-constructed class, with its arguments; each object starts with
// the one reference of its script instance.
echo(describe(BaseBehavior()));  // expect: BaseBehavior refs=1
echo(describe(BehaviorContainer()));  // expect: BehaviorContainer children=0 refs=1
echo(describe(ConsumeManaBehavior()));  // expect: ConsumeManaBehavior refs=1
echo(describe(FlockBehavior()));  // expect: FlockBehavior refs=1
echo(describe(ParallelBehavior()));  // expect: ParallelBehavior children=0 refs=1
echo(describe(SequenceBehavior()));  // expect: SequenceBehavior children=0 refs=1
echo(describe(ScriptedBehavior(function(o) { return 0; })));  // expect: ScriptedBehavior func=set refs=1
echo(describe(ScriptedBehavior(null)));  // expect: ScriptedBehavior func=null refs=1
echo(describe(IKAction()));  // expect: IKAction refs=1
echo(describe(IKAngularConstraint()));  // expect: IKAngularConstraint a=0 b=0 c=0
echo(describe(IKApplyLimb(obj(5), obj(6), 1, 2, vec4f(0, 0, 0.5, 1))));
// expect: IKApplyLimb limb=5 parent=6 from=1 to=2 localRot=(0,0,0.5,1) refs=1
echo(describe(IKApplySplineBackward(obj(7), -1, 3, 4)));
// expect: IKApplySplineBackward obj=7 before=-1 at=3 after=4 refs=1
echo(describe(IKApplySplineForward(obj(8), 2, 3, -1)));
// expect: IKApplySplineForward obj=8 before=2 at=3 after=-1 refs=1
echo(describe(IKCapturePose(obj(9))));  // expect: IKCapturePose target=9 lpos=0 refs=1
echo(describe(IKCopyTransform(obj(10), obj(11))));  // expect: IKCopyTransform target=10 source=11 refs=1
echo(describe(IKKneeConstraint(4)));  // expect: IKKneeConstraint pole=4 particles=0 flatten=0 refs=1
echo(describe(IKMapRigid(obj(12))));  // expect: IKMapRigid target=12 points=0 refs=1
echo(describe(IKMoveParticleToTarget(obj(13), 6)));  // expect: IKMoveParticleToTarget target=13 particle=6 refs=1
echo(describe(IKPreAim(obj(14))));  // expect: IKPreAim target=14 particles=0 refs=1
echo(describe(IKRepeat(3)));  // expect: IKRepeat iterations=3 actions=0 refs=1
echo(describe(IKSolveAngularConstraints()));  // expect: IKSolveAngularConstraints constraints=0 highlighted=-1 refs=1
echo(describe(IKSolveLengthConstraints(solver)));
// expect: IKSolveLengthConstraints solver=given constraints=0 highlighted=-1 refs=1
echo(describe(IKSolveLengthConstraints(null)));
// expect: IKSolveLengthConstraints solver=null constraints=0 highlighted=-1 refs=1

// A derived script class constructs its native base.
class Wander extends SequenceBehavior { constructor() { base.constructor(); } }
echo(describe(Wander()));  // expect: SequenceBehavior children=0 refs=1
