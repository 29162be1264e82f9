// One solve of 1,000 rigs, each 16 particles under an IKRepeat of 4 passes over
// an IKMapRigid, 15 length constraints (every third with a curve), 14 angular
// constraints, a knee and two limbs. Prints the best of 20 runs per rig and for
// all rigs (goal: the 1,000 rigs under 2 ms on one thread).
#include <chrono>
#include <cstdio>
#include <vector>

#include "animCurves/scalarCurve.h"
#include "gen/gameobjWorldState.h"
#include "ik/ikActions.h"
#include "misc/qy_time.h"

namespace {

constexpr int kRigs = 1000;
constexpr int kParticles = 16;

GameObjId add_object(GameObjWorldState& state, __m128 pos) {
  GameObj b;
  b.compTransform = new Transform;
  b.compTransform->pos = pos;
  b.compMoving = new Moving;
  return state.add(&b).getId();
}

IKSolver* make_rig(GameObjWorldState& state, int r, ScalarCurve* curve) {
  float x = float(r % 40) * 12.0f, z = float(r / 40) * 12.0f;
  GameObjId body = add_object(state, make_vec4(x, 5, z, 1));
  GameObjId limbA = add_object(state, make_vec4(x, 4, z, 1));
  GameObjId limbB = add_object(state, make_vec4(x, 3, z, 1));
  auto* solver = new IKSolver;
  for (int i = 0; i < kParticles; i++)
    solver->addParticlePos(body, i, make_vec4(x + 0.3f * float(i), 5.0f - 0.4f * float(i), z + 0.1f * float(i & 3), 1));
  auto* root = new IKRepeat(3);
  auto* rigid = new IKMapRigid(body);
  rigid->addParticle(0);
  rigid->addParticle(1);
  rigid->finalize(solver, state.getGameObj(body).getTransform());
  auto* lengths = new IKSolveLengthConstraints(solver);
  for (int i = 0; i + 1 < kParticles; i++) lengths->addAutoSoftConstraint(i, i + 1, 0.5f, i % 3 == 0 ? curve : nullptr);
  auto* angles = new IKSolveAngularConstraints;
  for (int i = 0; i + 2 < kParticles; i++) angles->addConstraint(i, i + 1, i + 2, 0.5f, 0.6f);
  auto* knee = new IKKneeConstraint(15);
  for (int i : {2, 4, 3, 5}) knee->addParticle(i);
  for (IKAction* a : {static_cast<IKAction*>(rigid), static_cast<IKAction*>(lengths), static_cast<IKAction*>(angles),
                      static_cast<IKAction*>(knee)})
    root->addAction(a);
  root->addAction(new IKApplyLimb(limbA, body, 3, 4, quat_identity()));
  root->addAction(new IKApplyLimb(limbB, limbA, 4, 5, quat_identity()));
  solver->setAction(root);
  return solver;
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  GameObjWorldState state(nullptr);
  new_state = &state;
  ScalarCurve* curve = get_scalar_curve("anim/bench.anim", "soft");
  curve->segments.push({0, 0, 0, 0.2f, 0.9f, 0});
  curve->segments.push({2, 0, 0, 0, 1.1f, 0});
  std::vector<IKSolver*> rigs;
  for (int r = 0; r < kRigs; r++) rigs.push_back(make_rig(state, r, curve));
  double best = 1e30;
  for (int run = 0; run < 20; run++) {
    auto t0 = std::chrono::steady_clock::now();
    for (IKSolver* s : rigs) s->getAction()->perform(s);
    double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (sec < best) best = sec;
  }
  printf("IK solve: %d rigs of %d particles in %.3f ms, %.3f us per rig (goal: under 2 ms)\n", kRigs, kParticles,
         best * 1e3, best * 1e6 / kRigs);
  for (IKSolver* s : rigs) delete s;
  free_all_anim_curves();
  new_state = nullptr;
  return 0;
}
