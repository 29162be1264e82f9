// The base of the inverse-kinematics actions: a tree of small operations under
// a solver's root action. Actions are shared by every world state's copy of the
// solver through a plain reference count (clones add references during a step,
// destruction releases them between steps; the two never overlap).
#pragma once

#include <emmintrin.h>

#include "ecs/qy_componentAlloc.h"
#include "gen/sharedNodeRelease.h"
#include "misc/qy_streams.h"

// The solver component's fields (particles and root action); the component itself
// converts to it.
struct IKSolverFields;

class IKAction : public EngineHeapAlloc {
 public:
  int refCount = 0;  // 0 after construction; each holder adds one

  IKAction() = default;
  IKAction(const IKAction&) = delete;
  IKAction& operator=(const IKAction&) = delete;
  virtual ~IKAction() = default;

  virtual void perform(IKSolverFields* solver);
  // Only a repeat passes a rigid move of the solver on to its children.
  virtual void transform(__m128 rot, __m128 pos, float scale);
  // The whole action record: the class name, then the fields.
  virtual void save(OutputStream& out);
  // The fields after the class name.
  virtual void load(InputStream& in);
  // Null when every particle index fits a solver of `numParticles`, else what is wrong.
  virtual const char* checkIndices(int numParticles) const;

  void addRef() { refCount++; }
  // The release that finds the count at 1 destroys the action and its subtree.
  static void release(IKAction* action) { release_shared_node(action); }
  // Gives up the references on the children, adding to `dying` those whose last
  // reference this was; only a repeat has children.
  virtual void dropChildren(DynArray<IKAction*>&) {}

  // Reads one action record; the result holds one reference, owned by the caller.
  static IKAction* loadDerived(InputStream& in);
  static IKAction* loadDerived(InputStream& in, int depth);
};
