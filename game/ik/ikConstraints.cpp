// The constraint passes: aiming a chain, lengths, angular cones and knees.
// Lengths below 1e-6 skip a constraint or stop an action: there is no direction.
#include <cmath>

#include "animCurves/scalarCurve.h"
#include "ik/ikActions.h"
#include "ik/ikLookup.h"
#include "ik/ikMath.h"

namespace {

constexpr float kTiny = 1e-6f;

// v without its component along the unit vector n.
__m128 reject(__m128 v, __m128 n) { return v - dot3(v, n) * n; }

}  // namespace

// The last listed particle is brought onto the target while the root, particles[0], stays put. The
// others turn with the chain and are scaled only along the target direction. With a span of 2 and
// a target 3 away, k is 3 / 2 - 1 = 0.5, so the end goes from 2 to 2 + 0.5 * 2 = 3.
void IKPreAim::perform(IKSolverFields* solver) {
  if (particles.num < 2 || checkIndices(solver->particles.num)) return;
  Transform* tr = ik_transform(target);
  if (!tr) return;
  IKParticle* p = solver->particles.data;
  __m128 root = p[particles[0]].pos;
  __m128 c = p[particles.back()].pos - root;
  float cl = len3(c);
  if (cl <= kTiny) return;
  __m128 l = wrapped_diff(tr->pos, root);
  float ll = len3(l);
  if (ll <= kTiny) return;
  // Turn the chain onto the target direction, then stretch along it.
  IKRows m = mul_outer(quat_rows(shortest_arc(l, c)), l / ll, ll / cl - 1.0f);
  for (int i = 1; i < particles.num; i++) {
    __m128& pos = p[particles[i]].pos;
    pos = mul_rows_about(pos, m, root);
  }
}

float IKLengthConstraint::evalLenFunc(float x) const { return lenFunc ? lenFunc->eval(x, 0) : 1.0f; }

void IKSolveLengthConstraints::addConstraint(int a, int b, float length, float balance) {
  constraints.push({a, b, length, balance, nullptr});
}

void IKSolveLengthConstraints::addSoftConstraint(int a, int b, float length, float balance, ScalarCurve* lenFunc) {
  constraints.push({a, b, length, balance, lenFunc});
}

void IKSolveLengthConstraints::addAutoConstraint(int a, int b, float balance) {
  addAutoSoftConstraint(a, b, balance, nullptr);
}

// The rest length is the distance between the two particles at the moment of the call, so the
// solver must be set and both particles placed first.
void IKSolveLengthConstraints::addAutoSoftConstraint(int a, int b, float balance, ScalarCurve* lenFunc) {
  ASSERT(solver);
  float length = len3(solver->getParticlePos(b) - solver->getParticlePos(a));
  addSoftConstraint(a, b, length, balance, lenFunc);
}

// Positions and velocities stay in vector registers; one reciprocal serves the
// three divisions by the current length.
void IKSolveLengthConstraints::perform(IKSolverFields* s) {
  if (checkIndices(s->particles.num)) return;
  IKParticle* p = s->particles.data;
  // Constraints run in list order and each sees the positions its predecessors have just moved, so
  // their order affects the result.
  for (const IKLengthConstraint& c : constraints) {
    IKParticle& pa = p[c.a];
    IKParticle& pb = p[c.b];
    __m128 d = wrapped_diff(pb.pos, pa.pos);
    __m128 len = length3(d);
    if (getx(len) <= kTiny) continue;
    __m128 inv = _mm_set1_ps(1.0f) / len;
    // r is the part of the relative velocity that lies along d. Half is taken from a and half
    // given to b, which cancels it whatever the balance.
    __m128 r = dot3(pa.vel - pb.vel, d) * (inv * inv) * d;
    // The curve maps the current stretch (distance over rest length) to the wanted stretch.
    float target = c.lenFunc ? c.length * c.lenFunc->eval(getx(len) / c.length, 0) : c.length;
    // balance is b's share of the move. At distance 2 with target 1 and balance 0.25, corr is -0.5
    // d: a moves 0.75 towards b, and b moves 0.25 towards a.
    __m128 corr = (target * inv - 1.0f) * d;
    pa.pos -= (1.0f - c.balance) * corr;
    pb.pos += c.balance * corr;
    pa.vel -= 0.5f * r;
    pb.vel += 0.5f * r;
  }
}

void IKSolveAngularConstraints::addConstraint(int a, int b, int c, float length, float angle) {
  constraints.push({a, b, c, length, cosf(angle), sinf(angle)});
}

void IKSolveAngularConstraints::perform(IKSolverFields* s) {
  if (checkIndices(s->particles.num)) return;
  IKParticle* p = s->particles.data;
  for (const IKAngularConstraint& k : constraints) {
    __m128 d = p[k.b].pos - p[k.a].pos;
    __m128 dl = length3(d);
    if (getx(dl) <= kTiny) continue;
    // Only b moves, along the line from a, so the axis below keeps its direction. A length of 0 or
    // less leaves the distance free.
    if (k.length > 0) p[k.b].pos += (k.length / dl - 1.0f) * d;
    if (k.c < 0) continue;
    __m128 g = p[k.c].pos - p[k.b].pos;
    __m128 gl = length3(g);
    if (getx(gl) <= kTiny) continue;
    __m128 axis = d / dl;
    __m128 along = dot3(g, axis);
    if (getx(along / gl) >= k.cosLimit) continue;  // inside the cone
    __m128 side = g - along * axis;
    __m128 sl = length3(side);
    // When c lies straight back along the axis, side has no length and dividing by it would give
    // NaN.
    __m128 sideDir = getx(sl) > 0 ? side / sl : vzero();
    // On the cone's edge at distance 1 from b.
    p[k.c].pos = p[k.b].pos + k.cosLimit * axis + k.sinLimit * sideDir;
  }
}

void IKKneeConstraint::perform(IKSolverFields* solver) {
  if (particles.num < 3 || checkIndices(solver->particles.num)) return;
  IKParticle* p = solver->particles.data;
  __m128 b = p[particles[0]].pos;
  __m128 c = p[particles[1]].pos - b;
  float cl = len3(c);
  if (cl <= kTiny) return;
  float x = 0.01f * cl;
  __m128 axis = c / cl;
  __m128 e = reject(p[particles[2]].pos - b, axis);
  // Within 1% of the base length from the axis, the offset gives no steady direction to turn.
  if (len3(e) <= x) return;
  __m128 h = reject(p[pole].pos - b, axis);
  if (len3(h) <= x) return;
  IKRows r = quat_rows(shortest_arc(h, e));
  // Drops the component across the plane of the axis and the pole, so the turned particles land in
  // that plane.
  if (flatten) r = mul_outer(r, normalize3(cross(axis, h)), -1.0f);
  for (int i = 2; i < particles.num; i++) {
    __m128& pos = p[particles[i]].pos;
    pos = mul_rows_about(pos, r, b);
  }
}
