// The twelve inverse-kinematics actions. Each reads and writes the particles of
// the solver it runs for and, some of them, the Transform and Moving components
// of objects in new_state; an action stops at the first object or component it
// needs that is missing, keeping what it already wrote. Indices come from the
// game logic, scripts and saved games: an action whose indices do not fit the
// solver does nothing (checkIndices, once per perform).
#pragma once

#include "cont/qy_dynArray.h"
#include "ecs/qy_entityId.h"
#include "gen/ikAction.h"

class ScalarCurve;
struct Transform;

// Runs its children in order, iterations + 1 times; iterations < 0 runs nothing.
class IKRepeat : public IKAction {
 public:
  DynArray<IKAction*> actions;  // each entry holds one reference
  int iterations;

  explicit IKRepeat(int iters) : iterations(iters) {}
  IKRepeat(const IKRepeat& o);
  ~IKRepeat() override;

  // Null is ignored; an action that holds this repeat, or is nested too deep to
  // run under it, is a script error.
  void addAction(IKAction* a);
  void dropChildren(DynArray<IKAction*>& dying) override;
  int getIterations() const { return iterations; }
  void setIterations(const int& v) { iterations = v; }

  void perform(IKSolverFields* solver) override;
  void transform(__m128 rot, __m128 pos, float scale) override;
  void save(OutputStream& out) override;
  void load(InputStream& in) override { load(in, 0); }
  void load(InputStream& in, int depth);
  const char* checkIndices(int numParticles) const override;
};

struct IKRigidPoint {
  __m128 lpos;  // in the target's local frame
  int particle;
  void save(OutputStream& out) const;
  void load(InputStream& in);
};

// Places particles rigidly on the target object, with its velocity.
class IKMapRigid : public IKAction {
 public:
  GameObjId target;
  DynArray<IKRigidPoint> points;

  explicit IKMapRigid(GameObjId t) : target(t) {}
  void addParticle(int particle);
  // Records the current particles in the frame of tr.
  void finalize(IKSolverFields* solver, Transform* tr);

  void perform(IKSolverFields* solver) override;
  void save(OutputStream& out) override;
  void load(InputStream& in) override;
  const char* checkIndices(int numParticles) const override;
};

// Places every particle rigidly on the target: one local position per particle.
class IKCapturePose : public IKAction {
 public:
  GameObjId target;
  DynArray<__m128> lpos;

  explicit IKCapturePose(GameObjId t) : target(t) {}
  void finalize(IKSolverFields* solver, Transform* tr);

  void perform(IKSolverFields* solver) override;
  void save(OutputStream& out) override;
  void load(InputStream& in) override;
  const char* checkIndices(int numParticles) const override;
};

// Copies position, rotation, scale (and velocity) of source onto target.
class IKCopyTransform : public IKAction {
 public:
  GameObjId target, source;

  IKCopyTransform(GameObjId t, GameObjId s) : target(t), source(s) {}
  void perform(IKSolverFields* solver) override;
  void save(OutputStream& out) override;
  void load(InputStream& in) override;
  const char* checkIndices(int) const override { return nullptr; }
};

// Moves one particle onto the nearest image of the target's position.
class IKMoveParticleToTarget : public IKAction {
 public:
  GameObjId target;
  int particle;

  IKMoveParticleToTarget(GameObjId t, int p) : target(t), particle(p) {}
  void perform(IKSolverFields* solver) override;
  void save(OutputStream& out) override;
  void load(InputStream& in) override;
  const char* checkIndices(int numParticles) const override;
};

// Turns and stretches a chain about its root so that its tip lands on the target.
class IKPreAim : public IKAction {
 public:
  GameObjId target;
  DynArray<int> particles;  // root first, tip last

  explicit IKPreAim(GameObjId t) : target(t) {}
  void addParticle(int p) { particles.push(p); }
  void perform(IKSolverFields* solver) override;
  void save(OutputStream& out) override;
  void load(InputStream& in) override;
  const char* checkIndices(int numParticles) const override;
};

// Places the limb at particle `from`, its local z towards particle `to`, keeping
// its twist relative to the parent.
class IKApplyLimb : public IKAction {
 public:
  GameObjId limb, parent;
  int from, to;
  __m128 localRot;

  IKApplyLimb(GameObjId l, GameObjId p, int f, int t, __m128 rot) : limb(l), parent(p), from(f), to(t), localRot(rot) {}
  void perform(IKSolverFields* solver) override;
  void save(OutputStream& out) override;
  void load(InputStream& in) override;
  const char* checkIndices(int numParticles) const override;
};

// Writes particle `at` into the next object of obj's spline (forward) or into obj
// itself (backward), turned along the tangent through before and after (-1: none).
class IKApplySpline : public IKAction {
 public:
  GameObjId obj;
  int before, at, after;

  IKApplySpline(GameObjId o, int b, int a, int f) : obj(o), before(b), at(a), after(f) {}
  const char* checkIndices(int numParticles) const override;

 protected:
  void saveFields(OutputStream& out, const char* className) const;
  void loadFields(InputStream& in);
  // The tangent with `placed` for a missing particle; false when both are missing.
  bool tangent(const IKSolverFields& s, __m128 placed, __m128& t) const;
};

class IKApplySplineForward : public IKApplySpline {
 public:
  using IKApplySpline::IKApplySpline;
  void perform(IKSolverFields* solver) override;
  void save(OutputStream& out) override { saveFields(out, "IKApplySplineForward"); }
  void load(InputStream& in) override { loadFields(in); }
};

class IKApplySplineBackward : public IKApplySpline {
 public:
  using IKApplySpline::IKApplySpline;
  void perform(IKSolverFields* solver) override;
  void save(OutputStream& out) override { saveFields(out, "IKApplySplineBackward"); }
  void load(InputStream& in) override { loadFields(in); }
};

struct IKLengthConstraint {
  int a, b;
  float length;            // rest length
  float balance;           // the share of each correction given to b
  ScalarCurve* lenFunc;    // shapes the target length, or null

  float evalLenFunc(float x) const;
  void save(OutputStream& out) const;
  void load(InputStream& in);
};

class IKSolveLengthConstraints : public IKAction {
 public:
  IKSolverFields* solver;  // only for the "auto" adders; null in a loaded action
  DynArray<IKLengthConstraint> constraints;
  int highlighted = -1;    // the constraint under the mouse in the developer view

  explicit IKSolveLengthConstraints(IKSolverFields* s) : solver(s) {}
  void addConstraint(int a, int b, float length, float balance);
  void addSoftConstraint(int a, int b, float length, float balance, ScalarCurve* lenFunc);
  // The rest length is the current distance in the construction solver.
  void addAutoConstraint(int a, int b, float balance);
  void addAutoSoftConstraint(int a, int b, float balance, ScalarCurve* lenFunc);
  void doDebugImgui(IKSolverFields* s);

  void perform(IKSolverFields* s) override;
  void save(OutputStream& out) override;
  void load(InputStream& in) override;
  const char* checkIndices(int numParticles) const override;
};

struct IKAngularConstraint {
  int a, b, c;       // c < 0: no angular limit
  float length;      // rest length of a-b, <= 0: none
  float cosLimit, sinLimit;

  void save(OutputStream& out) const;
  void load(InputStream& in);
};

class IKSolveAngularConstraints : public IKAction {
 public:
  DynArray<IKAngularConstraint> constraints;
  int highlighted = -1;

  void addConstraint(int a, int b, int c, float length, float angle);
  void doDebugImgui(IKSolverFields* s);

  void perform(IKSolverFields* s) override;
  void save(OutputStream& out) override;
  void load(InputStream& in) override;
  const char* checkIndices(int numParticles) const override;
};

// Turns the knee (third particle) and everything after it about the axis through
// the first two particles towards the pole; `flatten` also projects the moved
// points onto the plane of the axis and the pole.
class IKKneeConstraint : public IKAction {
 public:
  DynArray<int> particles;
  int pole;
  bool flatten = false;

  explicit IKKneeConstraint(int p) : pole(p) {}
  void addParticle(int p) { particles.push(p); }
  bool getFlatten() const { return flatten; }
  void setFlatten(const bool& v) { flatten = v; }

  void perform(IKSolverFields* solver) override;
  void save(OutputStream& out) override;
  void load(InputStream& in) override;
  const char* checkIndices(int numParticles) const override;
};
