/*
 * Runs single IK actions on a few hand-placed particles and objects and compares the positions,
 * velocities and rotations they leave with values worked out by hand. A typical test adds
 * particles, builds an action from their indices and passes it to run, which makes it the solver's
 * root and performs it once. The solver's reference keeps the action alive, so the test's plain
 * pointer is good only until another root replaces it. The expected coordinates rely on a world
 * that repeats every 512 units along x.
 */
#include "animCurves/scalarCurve.h"
#include "ik/ikMath.h"
#include "ikFixture.h"
#include "misc/qy_messages.h"
#include "squirrel/sqbind_core.h"

namespace {

class IKActions : public IKWorld {
 protected:
  // Releases the last root while new_state still points at the fixture's world; the base class
  // clears it afterwards.
  void TearDown() override {
    solver.setAction(nullptr);
    IKWorld::TearDown();
  }
  // Runs one action as the solver's root.
  void run(IKAction* a) {
    // A new action starts with a count of zero. setAction takes the first reference and lets go of
    // the previous root, which is freed unless someone else holds it.
    solver.setAction(a);
    a->perform(&solver);
  }
};

// The world direction of the rotation's local z axis; the identity gives (0, 0, 1). Comparing this
// row alone leaves the twist about z unchecked.
__m128 z_of(__m128 q) { return quat_rows(q).r[2]; }

TEST_F(IKActions, RepeatRunsItsChildrenIterationsPlusOneTimes) {
  // The number of passes is iterations + 1, so -1 makes a repeat idle and 3 gives four runs.
  for (auto [iterations, runs] : {std::pair{-1, 0}, {0, 1}, {3, 4}}) {
    auto* counter = new CountingAction;
    auto* r = new IKRepeat(iterations);
    r->addAction(counter);
    r->addAction(nullptr);  // ignored
    run(r);
    EXPECT_EQ(counter->runs, runs) << iterations;
    EXPECT_EQ(r->actions.num, 1);
  }
}

// Adds from the top down (each sees an empty repeat) nest a tree to any depth.
// Past the nesting limit it neither runs nor moves (an error message instead),
// it cannot be added, and its release frees it: never a native stack overflow.
TEST_F(IKActions, DeepTreesStopAtTheLimitWithAnErrorAndAreFreed) {
  struct Case {
    int repeats;  // nested in a chain, the root first, a counter under the last
    bool runs;
  } cases[] = {{32, true}, {33, false}, {1 << 19, false}};
  for (const Case& c : cases) {
    auto* counter = new CountingAction;
    // The test's own reference keeps the counter readable after the tree is gone. The count goes
    // 0, 1 here, 2 when the last repeat takes it, and back to 1 when the chain is freed.
    counter->addRef();
    auto* root = new IKRepeat(0);
    IKRepeat* last = root;
    for (int k = 1; k < c.repeats; k++) {
      auto* next = new IKRepeat(0);
      last->addAction(next);
      last = next;
    }
    last->addAction(counter);
    // Cleared for each case, because the check below expects no message at all when the chain is
    // short enough.
    set_error_message(nullptr);
    run(root);
    // Moving a tree walks it separately from running it, so the depth limit has to hold here too.
    // The identity placement changes nothing; only the counter's moves matter.
    solver.transform(quat_identity(), vzero(), 1.0f);
    EXPECT_EQ(counter->runs, c.runs ? 1 : 0) << c.repeats;
    EXPECT_EQ(counter->moves, c.runs ? 1 : 0) << c.repeats;
    EXPECT_EQ(has_error_message(), !c.runs) << c.repeats;
    if (!c.runs) {
      EXPECT_STREQ(error_message_text.data, "IK actions nested deeper than 32 levels");
    }
    auto* top = new IKRepeat(0);
    top->addRef();
    if (!c.runs) {
      EXPECT_THROW(top->addAction(root), sqbind::SquirrelError) << c.repeats;
    }
    // The last repeat is inside root, so this would close a loop. It is refused even for the 32
    // repeats that run without trouble.
    EXPECT_THROW(last->addAction(root), sqbind::SquirrelError) << c.repeats;
    IKAction::release(top);
    // Drops the only reference to root. The whole chain goes with it, half a million repeats in
    // the longest case, and the counter is left with the test's reference.
    solver.setAction(nullptr);
    EXPECT_EQ(counter->refCount, 1) << c.repeats;
    IKAction::release(counter);
  }
  set_error_message(nullptr);
}

// Balance is the share of the correction that b takes. At 0 and 1 with rest length 2 the pair is 1
// too close: balance 0 moves a to -1, balance 1 moves b to 2, and 0.5 moves each by half. With the
// curve the rest length is 2 * 1.5 = 3, so balance 1 takes b from 1 to 3.
TEST_F(IKActions, LengthConstraintSharesCorrectionsByBalance) {
  struct Case {
    float ax, bx, rest, balance;
    bool curve;
    float wantA, wantB;
  } cases[] = {
      {0, 1, 2, 0.0f, false, -1, 1},       {0, 1, 2, 1.0f, false, 0, 2},   {0, 1, 2, 0.5f, false, -0.5f, 1.5f},
      {511.5f, 0.5f, 2, 0.5f, false, 511, 1},  // across the seam, apart by 0.5 each
      {0, 1, 2, 1.0f, true, 0, 3},             // the curve's 1.5 scales the rest length
  };
  ScalarCurve flat("flat", nullptr);
  flat.segments.push({0, 0, 0, 0, 1.5f, 0});
  flat.segments.push({1, 0, 0, 0, 1.5f, 0});
  for (const Case& c : cases) {
    // Emptying the particles makes the indices start at 0 again for each case.
    solver.particles.eraseAll();
    int a = particle(c.ax, 0, 0), b = particle(c.bx, 0, 0);
    // The particles close in along x at a speed of 2, and each side loses 1 whatever the balance
    // is. The 3 along y is across the constraint and has to survive.
    solver.setParticleVel(a, make_vec4(1, 3, 0, 0));
    solver.setParticleVel(b, make_vec4(-1, 0, 0, 0));
    auto* k = new IKSolveLengthConstraints(&solver);
    if (c.curve) k->addSoftConstraint(a, b, c.rest, c.balance, &flat);
    else k->addConstraint(a, b, c.rest, c.balance);
    run(k);
    EXPECT_TRUE(near3(pos(a), make_vec4(c.wantA, 0, 0, 1))) << c.ax << " balance " << c.balance;
    EXPECT_TRUE(near3(pos(b), make_vec4(c.wantB, 0, 0, 1))) << c.ax << " balance " << c.balance;
    // The relative velocity along the constraint is gone, half from each side.
    EXPECT_TRUE(near3(vel(a), make_vec4(0, 3, 0, 0))) << c.balance;
    EXPECT_TRUE(near3(vel(b), make_vec4(0, 0, 0, 0))) << c.balance;
  }
}

TEST_F(IKActions, AutoConstraintTakesTheCurrentDistance) {
  int a = particle(0, 0, 0), b = particle(3, 4, 0);
  auto* k = new IKSolveLengthConstraints(&solver);
  // The length is measured when the constraint is added, from the solver given to the constructor:
  // offsets 3 and 4 give 5. Running it at once therefore moves nothing.
  k->addAutoConstraint(a, b, 0.5f);
  EXPECT_FLOAT_EQ(k->constraints[0].length, 5.0f);
  run(k);
  EXPECT_TRUE(near3(pos(b), make_vec4(3, 4, 0, 1)));
}

// The cone has its tip at b and opens along the direction from a to b. In the second case c lies
// 90 degrees off that axis, so it is put on the 30 degree edge at distance 1: x = sin 30 = 0.5 and
// z = 2 + cos 30 = 2.866.
TEST_F(IKActions, AngularConstraintKeepsTheConeAndTheRestLength) {
  const float cone = 0.5235988f;  // 30 degrees
  struct Case {
    __m128 c, wantC;
    float length;
    __m128 wantB;
  } cases[] = {
      {make_vec4(0, 0, 3, 1), make_vec4(0, 0, 3, 1), 0, make_vec4(0, 0, 2, 1)},  // inside: untouched
      {make_vec4(3, 0, 2, 1), make_vec4(0.5f, 0, 2.8660254f, 1), 0, make_vec4(0, 0, 2, 1)},  // edge, distance 1
      {make_vec4(0, 0, 3, 1), make_vec4(0, 0, 3, 1), 1, make_vec4(0, 0, 1, 1)},  // b moves to the rest length
  };
  for (const Case& c : cases) {
    solver.particles.eraseAll();
    int a = particle(0, 0, 0), b = particle(0, 0, 2), k = particle(getx(c.c), gety(c.c), getz(c.c));
    auto* ang = new IKSolveAngularConstraints;
    // A third index of -1 leaves out the cone, and a length of 0 leaves out the rest length, so
    // each case exercises one half of the constraint.
    ang->addConstraint(a, b, c.length > 0 ? -1 : k, c.length, cone);
    run(ang);
    EXPECT_TRUE(near3(pos(b), c.wantB));
    EXPECT_TRUE(near3(pos(k), c.wantC));
  }
}

// The knee and the tip turn together about the line from a to b until the knee faces the pole.
// Here that is a quarter turn about z taking (x, y) to (y, -x): the knee (0, 1) becomes (1, 0) and
// the tip (-0.5, 1) becomes (1, 0.5). Flattening then removes the tip's 0.5 out of the plane of
// the pole.
TEST_F(IKActions, KneeTurnsTowardsThePoleAndFlattens) {
  struct Case {
    __m128 knee, tip;
    bool flatten;
    __m128 wantKnee, wantTip;
  } cases[] = {
      {make_vec4(1, 0, 1, 1), make_vec4(1, 0.5f, 2, 1), false, make_vec4(1, 0, 1, 1), make_vec4(1, 0.5f, 2, 1)},
      {make_vec4(0, 1, 1, 1), make_vec4(-0.5f, 1, 2, 1), false, make_vec4(1, 0, 1, 1), make_vec4(1, 0.5f, 2, 1)},
      {make_vec4(0, 1, 1, 1), make_vec4(-0.5f, 1, 2, 1), true, make_vec4(1, 0, 1, 1), make_vec4(1, 0, 2, 1)},
  };
  for (const Case& c : cases) {
    solver.particles.eraseAll();
    int a = particle(0, 0, 0), b = particle(0, 0, 2), pole = particle(5, 0, 1);
    int k = particle(getx(c.knee), gety(c.knee), getz(c.knee)), t = particle(getx(c.tip), gety(c.tip), getz(c.tip));
    auto* knee = new IKKneeConstraint(pole);
    // The order gives the roles: the two ends of the axis, then the knee, then whatever turns
    // along with it.
    for (int i : {a, b, k, t}) knee->addParticle(i);
    knee->setFlatten(c.flatten);
    run(knee);
    EXPECT_TRUE(near3(pos(k), c.wantKnee));
    EXPECT_TRUE(near3(pos(t), c.wantTip));
    EXPECT_TRUE(near3(pos(a), make_vec4(0, 0, 0, 1)));
    EXPECT_TRUE(near3(pos(b), make_vec4(0, 0, 2, 1)));
  }
}

TEST_F(IKActions, PreAimPutsTheTipOnTheTarget) {
  GameObjId target = addObject(make_vec4(3, 4, 0, 1));
  int root = particle(0, 0, 0), mid = particle(0, 0, 0.5f), tip = particle(0, 0, 1);
  auto* aim = new IKPreAim(target);
  for (int i : {root, mid, tip}) aim->addParticle(i);
  run(aim);
  // The chain is turned and stretched about its root. The tip goes from distance 1 to 5, so the
  // middle goes from 0.5 to 2.5 along (0.6, 0.8, 0), which is (1.5, 2, 0).
  EXPECT_TRUE(near3(pos(tip), make_vec4(3, 4, 0, 1)));
  EXPECT_TRUE(near3(pos(mid), make_vec4(1.5f, 2, 0, 1)));
  EXPECT_TRUE(near3(pos(root), make_vec4(0, 0, 0, 1)));
}

TEST_F(IKActions, MoveParticleToTheNearestImageOfTheTarget) {
  GameObjId target = addObject(make_vec4(1, 7, 2, 1));
  int p = particle(511, 0, 3);
  solver.setParticleVel(p, make_vec4(1, 0, 0, 0));
  run(new IKMoveParticleToTarget(target, p));
  // From x = 511 the target at 1 is 510 away, but its image at 1 + 512 = 513 is only 2 away. The
  // result is not wrapped back, and near3 would not accept 1 in its place.
  EXPECT_TRUE(near3(pos(p), make_vec4(513, 7, 2, 1)));
  EXPECT_TRUE(near3(vel(p), make_vec4(1, 0, 0, 0)));
}

TEST_F(IKActions, MapRigidAndCapturePoseFollowTheTarget) {
  GameObjId target = addObject(make_vec4(10, 0, 0, 1), quat_rot_y(0.5f), true);
  moving(target)->vel = make_vec4(1, 2, 3, 0);
  int p0 = particle(11, 0, 0), p1 = particle(10, 1, 0.5f);
  auto* rigid = new IKMapRigid(target);
  rigid->addParticle(p1);
  // Both finalize calls record positions relative to the target as it stands now, so they must
  // come after the particles are placed and before the target moves. The rigid action covers just
  // p1; the pose takes all the solver's particles.
  rigid->finalize(&solver, tr(target));
  auto* pose = new IKCapturePose(target);
  pose->finalize(&solver, tr(target));
  auto* root = new IKRepeat(0);
  root->addAction(rigid);
  root->addAction(pose);
  // The target moves 5 along x without turning, so both particles keep their offsets: 11 becomes
  // 16 and 10 becomes 15.
  tr(target)->pos = make_vec4(15, 0, 0, 1);
  run(root);
  EXPECT_TRUE(near3(pos(p0), make_vec4(16, 0, 0, 1)));
  EXPECT_TRUE(near3(pos(p1), make_vec4(15, 1, 0.5f, 1)));
  EXPECT_TRUE(near3(vel(p1), make_vec4(1, 2, 3, 0)));
  // A pose that no longer matches the particles does nothing.
  particle(0, 0, 0);
  tr(target)->pos = make_vec4(20, 0, 0, 1);
  pose->perform(&solver);
  EXPECT_TRUE(near3(pos(p0), make_vec4(16, 0, 0, 1)));
}

TEST_F(IKActions, CopyTransformCopiesPlacementAndVelocity) {
  GameObjId from = addObject(make_vec4(1, 2, 3, 1), quat_rot_x(0.3f), true);
  GameObjId to = addObject(make_vec4(0, 0, 0, 1), quat_identity(), true);
  tr(from)->scl = 2.5f;
  moving(from)->vel = make_vec4(4, 0, 0, 0);
  // The destination is the first argument and the source the second.
  run(new IKCopyTransform(to, from));
  EXPECT_TRUE(near3(tr(to)->pos, make_vec4(1, 2, 3, 1)));
  EXPECT_TRUE(near3(tr(to)->rot, quat_rot_x(0.3f)));
  EXPECT_EQ(tr(to)->scl, 2.5f);
  EXPECT_TRUE(near3(moving(to)->vel, make_vec4(4, 0, 0, 0)));
}

TEST_F(IKActions, LimbTakesItsParentsTwistAndPointsAtTheNextParticle) {
  GameObjId parent = addObject(make_vec4(0, 0, 0, 1), quat_rot_z(0.3f));
  GameObjId limb = addObject(make_vec4(9, 9, 9, 1), quat_identity(), true);
  int from = particle(1, 1, 1), to = particle(1, 1, 4);
  solver.setParticleVel(from, make_vec4(0, 2, 0, 0));
  run(new IKApplyLimb(limb, parent, from, to, quat_identity()));
  EXPECT_TRUE(near3(tr(limb)->pos, make_vec4(1, 1, 1, 1)));
  EXPECT_TRUE(near3(moving(limb)->vel, make_vec4(0, 2, 0, 0)));
  EXPECT_TRUE(near3(tr(limb)->rot, quat_rot_z(0.3f)));  // z already points at `to`
  // The direction from (1, 1, 1) to `to` is now +x. Performing the same root again shows that the
  // limb is aimed from the current particles, not from those at construction.
  solver.setParticlePos(to, make_vec4(4, 1, 1, 1));
  solver.getAction()->perform(&solver);
  EXPECT_TRUE(near3(z_of(tr(limb)->rot), make_vec4(1, 0, 0, 0)));
}

// Forward places the object that obj links to, backward places obj itself. The tangent runs from
// the particle before to the one after, with `at` standing in for a missing side. With both
// present it is (1, 2, 5) - (0, 2, 3) = (1, 0, 2), and 0.4472136 is 1 / sqrt(5).
TEST_F(IKActions, SplineSegmentsFollowTheirTangents) {
  __m128 turned = quat_rot_y(0.7f);
  GameObjId next = addObject(make_vec4(5, 5, 5, 1), turned, true);
  GameObjId obj = addObject(make_vec4(0, 0, 0, 1), quat_rot_x(0.4f), true, next);
  int at = particle(1, 2, 3), before = particle(0, 2, 3), after = particle(1, 2, 5);
  solver.setParticleVel(at, make_vec4(0, 0, 7, 0));
  struct Case {
    bool forward;
    int before, after;
    bool turns;
    __m128 wantZ;
  } cases[] = {
      {true, -1, -1, false, vzero()},
      {true, before, -1, true, make_vec4(1, 0, 0, 0)},
      {true, -1, after, true, make_vec4(0, 0, 1, 0)},
      {false, before, after, true, make_vec4(1, 0, 2, 0) * 0.4472136f},
  };
  for (const Case& c : cases) {
    GameObjId moved = c.forward ? next : obj;
    // Starting from a turn other than the identity shows that a segment without neighbours keeps
    // its rotation instead of resetting it.
    tr(moved)->rot = turned;
    if (c.forward) run(new IKApplySplineForward(obj, c.before, at, c.after));
    else run(new IKApplySplineBackward(obj, c.before, at, c.after));
    EXPECT_TRUE(near3(tr(moved)->pos, make_vec4(1, 2, 3, 1)));
    EXPECT_TRUE(near3(moving(moved)->vel, make_vec4(0, 0, 7, 0)));
    if (c.turns) EXPECT_TRUE(near3(z_of(tr(moved)->rot), c.wantZ)) << c.before << " " << c.after;
    else EXPECT_TRUE(near3(tr(moved)->rot, turned));
  }
}

// Indices made by scripts are checked once per run: a misfit action does nothing.
TEST_F(IKActions, ActionsWithIndicesOutsideTheSolverDoNothing) {
  GameObjId target = addObject(make_vec4(50, 0, 0, 1));
  GameObjId next = addObject(make_vec4(5, 5, 5, 1));
  GameObjId obj = addObject(make_vec4(0, 0, 0, 1), quat_identity(), false, next);
  int a = particle(0, 0, 0), b = particle(0, 0, 1);
  auto* len = new IKSolveLengthConstraints(nullptr);
  len->addConstraint(a, b, 3, 0.5f);
  // The solver has two particles, so 5 is out of range. The valid constraint before it would pull
  // a and b apart to 3, yet it must not be applied either.
  len->addConstraint(a, 5, 3, 0.5f);
  auto* ang = new IKSolveAngularConstraints;
  ang->addConstraint(-1, b, -1, 4, 0.5f);
  auto* knee = new IKKneeConstraint(9);
  for (int i : {a, b, a}) knee->addParticle(i);
  auto* aim = new IKPreAim(target);
  aim->addParticle(a);
  aim->addParticle(3);
  auto* rigid = new IKMapRigid(target);
  rigid->addParticle(7);
  IKAction* actions[] = {len, ang, knee, aim, rigid, new IKMoveParticleToTarget(target, -1),
                         new IKApplyLimb(obj, target, a, 2, quat_identity()),
                         new IKApplySplineForward(obj, -2, a, -1), new IKApplySplineBackward(obj, -1, 2, -1)};
  for (IKAction* act : actions) {
    run(act);
    EXPECT_TRUE(near3(pos(a), make_vec4(0, 0, 0, 1)));
    EXPECT_TRUE(near3(pos(b), make_vec4(0, 0, 1, 1)));
    EXPECT_TRUE(near3(tr(obj)->pos, make_vec4(0, 0, 0, 1)));
    EXPECT_TRUE(near3(tr(next)->pos, make_vec4(5, 5, 5, 1)));
  }
}

}  // namespace
