// The base of behaviour-tree nodes. Nodes are shared by every world state's copy
// of a Behavior component and by the containers that list them, through a plain
// reference count (clones add references during a step, destruction releases
// them between steps; the two never overlap). The node classes themselves live
// in game/behavior; the base is defined with the world so that every user of the
// component records (which release roots) has its type information.
#pragma once

#include "ecs/qy_componentAlloc.h"
#include "gen/sharedNodeRelease.h"

struct GameObj_Stored;
class InputStream;
class OutputStream;

class BaseBehavior : public EngineHeapAlloc {
 public:
  int refCount = 0;  // 0 after construction; each holder adds one

  BaseBehavior() = default;
  BaseBehavior(const BaseBehavior&) = delete;
  BaseBehavior& operator=(const BaseBehavior&) = delete;
  virtual ~BaseBehavior() = default;

  // The node's result for the object this update; below 0: it did not act.
  virtual int update(GameObj_Stored& obj);
  // The whole node record, its class tag first; the base writes an empty "Seq".
  virtual void save(OutputStream& out);
  // The fields after the class tag.
  virtual void load(InputStream& in);
  // The node's part of the developer window; the bare base shows nothing.
  virtual void doImgui();

  void addRef() { refCount++; }
  // One node record, its tag first, as a new node holding one reference owned by
  // the caller (behavior/behaviorRecords.cpp); `depth` counts the containers above.
  static BaseBehavior* loadDerived(InputStream& in, int depth = 0);
  // The release that finds the count at 1 destroys the node and its subtree.
  static void release(BaseBehavior* b) { release_shared_node(b); }
  // Gives up the references on the children, adding to `dying` those whose last
  // reference this was; a leaf has none.
  virtual void dropChildren(DynArray<BaseBehavior*>&) {}
};
