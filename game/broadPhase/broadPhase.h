// The broad phase: which collision proxies' boxes overlap on the wrapping world.
//
// Proxies and tree nodes share one node array; a proxy id is a node index. Free
// slots form a list linked through their first word. Each `updatePairs`
// discards the previous tree, preallocates the skeleton of the next one (so the
// array never moves while the build tasks run) and builds it in parallel: every
// internal node sorts its own slice of the leaf list along the longer axis of
// its box and splits it in half. Only dirty proxies (added, moved out of their
// fat box or touched) are then queried against the tree, and each overlapping
// pair involving one is reported once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "cont/qy_dynArray.h"
#include "cont/qy_genSlice.h"
#include "ecs/qy_entityId.h"
#include "misc/qy_vec4.h"
#include "mtask/multiTask.h"

class InputStream;
class OutputStream;

// The two words a proxy carries. The count is its holders' business: every
// copy of a body or sensor holding the proxy adds one, every destruction takes
// one away and the one that finds 1 removes the proxy. The broad phase never
// touches it.
struct CollProxyData {
  GameObjId obj;          // the owning object, reported by proximity queries
  uint16_t user = 0;      // the caller's
  uint16_t refCount = 0;  // the holders' reference count
};
static_assert(sizeof(CollProxyData) == 8);

class BroadPhase {
 public:
  struct Node {
    // A leaf: the proxy's wrapped, widened box; an internal node: the union of
    // its leaves' boxes; a free slot: the next free index in the first word.
    __m128 box;
    union {
      CollProxyData data;  // a leaf
      int child[2];        // an internal node, -1 for none
    };
    int parent;  // -1 for the root and for a leaf not attached yet
    uint8_t isFree;
    uint8_t isLeaf;

    Node() : box(vzero()), child{0, 0}, parent(0), isFree(0), isLeaf(0) {}
  };
  struct Pair {
    int first, second;  // first < second
  };

  DynArray<Node> nodes;
  int firstFree = -1;
  int root = -1;
  DynArray<int> dirty;  // may hold -1 (removed) and repeated ids
  DynArray<Pair> pairs;

  BroadPhase() = default;
  BroadPhase(const BroadPhase&) = delete;
  BroadPhase& operator=(const BroadPhase&) = delete;

  int addProxy(__m128 box, const CollProxyData& data);
  void removeProxy(int id);
  // Lanes 0 and 1 of move: the step's displacement along x and z.
  void moveProxy(int id, __m128 box, __m128 move);
  void touchProxy(int id);
  void clear();
  // The tree of the last updatePairs with the current leaf boxes; fn returns
  // false to stop the walk.
  void query(__m128 box, const std::function<bool(int)>& fn);
  void updatePairs(const std::function<void(int, int)>& fn);

  CollProxyData* getProxyData(int node) { return &nodes[node].data; }
  bool testOverlap(int a, int b) const;

  void save(OutputStream& s) const;
  // Damaged input throws InputStream::Exception with the stream position.
  void load(InputStream& s);

  // The builder's side: the slots of the coming tree, taken before any task runs.
  int allocTree(int n, int parent);
  // Waits for the build under `dummy`, running queued tasks meanwhile. Only the
  // time spent with nothing to run counts towards `timeoutMs`; past it the
  // state is dumped and the wait ends in a fatal error.
  void waitForBuild(DummyTask& dummy, int timeoutMs);

 private:
  int takeSlot();
  void freeSlot(int id);
  void collectLeaves(DynArray<int>& leaves);
  void buildTree(DynArray<int>& leaves);
  void queryDirty();
  void notifyPairs(const std::function<void(int, int)>& fn);
  bool walk(int node, __m128 box, const std::function<bool(int)>& fn) const;
  [[noreturn]] void buildTimedOut(DummyTask& dummy);
};
static_assert(sizeof(BroadPhase::Node) == 32);

// Builds the subtree of one internal node over a slice of the leaf list; halves
// of 64 leaves or more become tasks of their own.
class BuildBroadPhaseTask : public MultiTask {
 public:
  BuildBroadPhaseTask(GenSlice<int> leaves, int node, BroadPhase* owner);
  ~BuildBroadPhaseTask() override;
  Result process() override;
  void build(GenSlice<int> leaves, int node);

  GenSlice<int> leaves;
  int node;
  BroadPhase* owner;
  bool started = false;

  static std::atomic<int> live;  // tasks not deleted yet, logged by the build's timeout
};

extern BroadPhase broad_phase;

// Loads a dump into a fresh broad phase and runs updatePairs on it 100 times.
void test_broad_phase_data(const char* path);
