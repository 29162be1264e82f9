// The node classes of behaviour trees. A tree is built by scripts and hung on an
// object's Behavior component; the game logic calls the root's update for the
// object every AI step. A node's result below 0 means it did not act.
//
// Nodes are shared by every state's copy of the component and by the containers
// that list them (gen/baseBehavior.h); a script instance of a node holds one
// reference of its own for its life, so a node never dies under a script.
#pragma once

#include "cont/qy_dynArray.h"
#include "gen/baseBehavior.h"
#include "squirrel/sqbind_func.h"
#include "squirrel/sqbind_tags.h"

// The deepest nesting of containers that is saved, loaded, appended and run: far
// above real trees, far below what the native stack holds.
constexpr int kMaxNodeDepth = 64;

// Holds one reference on each child; its own update does nothing (-1).
class BehaviorContainer : public BaseBehavior {
 public:
  DynArray<BaseBehavior*> children;

  BehaviorContainer() = default;
  BehaviorContainer(const BehaviorContainer& o);
  ~BehaviorContainer() override;

  // Null is ignored; a node that holds this container, or is nested too deep
  // to run under it, is a script error.
  void append(BaseBehavior* b);
  void dropChildren(DynArray<BaseBehavior*>& dying) override;
  // A bare container acts like an empty sequence whatever it holds, and is
  // saved as one (the base's record).
  void doImgui() override;
  // The child count, then each child's record; `depth` counts this container.
  void loadChildren(InputStream& in, int depth);

 protected:
  void saveChildren(OutputStream& out, const char* tag) const;
};

// The first child result >= 0; later children are not called.
class SequenceBehavior : public BehaviorContainer {
 public:
  int update(GameObj_Stored& obj) override;
  void save(OutputStream& out) override;
  void load(InputStream& in) override { loadChildren(in, 0); }
  void doImgui() override;
};

// Every child runs; the largest result.
class ParallelBehavior : public BehaviorContainer {
 public:
  int update(GameObj_Stored& obj) override;
  void save(OutputStream& out) override;
  void load(InputStream& in) override { loadChildren(in, 0); }
  void doImgui() override;
};

// A script function called with the object (a "GameObj_Stored" instance) and the
// root table as `this`. Its first script error is shown and switches the node
// off for good: it then returns -1 without calling.
class ScriptedBehavior : public BaseBehavior {
 public:
  sqbind::SqFunc<int> func;
  sqbind::SqObject handleClass;  // "GameObj_Stored" of func's VM, kept from the first call

  // A null fn leaves the node without a function.
  explicit ScriptedBehavior(const sqbind::SqObject& fn);
  int update(GameObj_Stored& obj) override;
  void save(OutputStream& out) override;
  void load(InputStream& in) override;
  void doImgui() override;
};

// Steers an actor along with the neighbours it perceives ahead, towards the
// "target" of its behaviour data and away from the nearest neighbour.
class FlockBehavior : public BaseBehavior {
 public:
  int update(GameObj_Stored& obj) override;
  void save(OutputStream& out) override;
  void load(InputStream&) override {}
  void doImgui() override;
};

// A castle pulls the free mana its player owns towards itself and absorbs what
// comes within 2 units.
class ConsumeManaBehavior : public BaseBehavior {
 public:
  int update(GameObj_Stored& obj) override;
  void save(OutputStream& out) override;
  void load(InputStream&) override {}
  void doImgui() override;
};

// "Exception in native function" aside, a call with an object that fails throws
// SquirrelError: "SqFunc: can't deref weakptr to object", "SqFunc<> call failed"
// or "sq_get*() failed (type error)". The stack is left as it was. handleClass
// keeps the "GameObj_Stored" class between calls (fetched when it holds none of f's VM).
int call_with_object(const sqbind::SqFunc<int>& f, const GameObj_Stored& obj, sqbind::SqObject& handleClass);

SQBIND_CLASS(BaseBehavior, "BaseBehavior", Counted);
SQBIND_CLASS(BehaviorContainer, "BehaviorContainer", Counted);
SQBIND_CLASS(SequenceBehavior, "SequenceBehavior", Counted);
SQBIND_CLASS(ParallelBehavior, "ParallelBehavior", Counted);
SQBIND_CLASS(ScriptedBehavior, "ScriptedBehavior", Counted);
SQBIND_CLASS(FlockBehavior, "FlockBehavior", Counted);
SQBIND_CLASS(ConsumeManaBehavior, "ConsumeManaBehavior", Counted);
