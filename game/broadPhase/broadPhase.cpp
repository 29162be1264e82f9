/*
 * Collects proxy changes during a step and turns them into overlapping pairs in updatePairs.
 * Adding, moving or touching a proxy only edits its leaf and lists its id as dirty. The update
 * then frees the old internal nodes, takes slots for the new ones, has tasks fill them, walks the
 * finished tree for the dirty leaves and sorts what it found. That order matters, as each stage
 * relies on the one before, and the callback runs last.
 */
#include "broadPhase.h"

#include <algorithm>

#include "misc/qy_fatal.h"
#include "misc/qy_profiler.h"
#include "misc/qy_time.h"
#include "mtask/parallelChunks.h"
#include "treeWalk.h"
#include "wrappedBox.h"

BroadPhase broad_phase;

namespace {

const uint32_t PROFILE_COLOR = 0xFF80C0FF;
const int BUILD_TIMEOUT_MS = 1000;
const int DIRTY_RUN = 256;  // dirty entries walked by one task

// The margin lets a proxy shift by up to 0.1 per side before moveProxy has to list it again.
__m128 widened(__m128 box) { return box + make_vec4(-0.1f, -0.1f, 0.1f, 0.1f); }

int next_free_of(const BroadPhase::Node& n) { return _mm_cvtsi128_si32(_mm_castps_si128(n.box)); }


}  // namespace

// The push may move the array, so a Node reference taken before this call must not be used after
// it.
int BroadPhase::takeSlot() {
  if (firstFree == -1) {
    nodes.push();
    return nodes.num - 1;
  }
  int id = firstFree;
  firstFree = next_free_of(nodes[id]);
  return id;
}

void BroadPhase::freeSlot(int id) {
  Node& n = nodes[id];
  n.box = _mm_castsi128_ps(_mm_cvtsi32_si128(firstFree));
  n.isFree = 1;
  firstFree = id;
}

int BroadPhase::addProxy(__m128 box, const CollProxyData& data) {
  int id = takeSlot();
  Node& n = nodes[id];
  n.box = wrap_box(widened(box));
  n.data = data;
  n.parent = -1;
  n.isFree = 0;
  n.isLeaf = 1;
  dirty.push(id);
  return id;
}

void BroadPhase::removeProxy(int id) {
  if (id == -1) return;
  ASSERT(!nodes[id].isFree);
  // The old tree serves query until the next updatePairs, so the parent must let go of this slot
  // before it can be reused.
  int parent = nodes[id].parent;
  if (parent != -1) {
    Node& p = nodes[parent];
    if (p.child[0] == id) p.child[0] = -1;
    if (p.child[1] == id) p.child[1] = -1;
  }
  freeSlot(id);
  // Every entry: a proxy moved and touched in one step is listed more than once.
  for (int& d : dirty)
    if (d == id) d = -1;
}

void BroadPhase::moveProxy(int id, __m128 box, __m128 move) {
  Node& n = nodes[id];
  // Still inside the stored box: every overlap of the true box is already covered, so neither the
  // box nor the dirty list changes.
  if (wrapped_box_inside(box, n.box)) return;
  __m128 m = shuf_xyxy(move) * 2.0f;
  // Stretches the box only in the direction of travel: a move of (1, -3) doubles to (2, -6) and
  // gives (0, -6, 2, 0), added to min x, min z, max x, max z.
  __m128 extend = _mm_movelh_ps(vmin(m, vzero()), vmax(m, vzero()));
  n.box = wrap_box(widened(box) + extend);
  dirty.push(id);
}

// Makes the next updatePairs report this proxy's pairs again though its box has not changed.
void BroadPhase::touchProxy(int id) { dirty.push(id); }

void BroadPhase::clear() {
  nodes.eraseAll();
  dirty.eraseAll();
  pairs.eraseAll();
  firstFree = -1;
  root = -1;
}

bool BroadPhase::testOverlap(int a, int b) const { return wrapped_boxes_overlap(nodes[a].box, nodes[b].box); }

void BroadPhase::query(__m128 box, const std::function<bool(int)>& fn) { walk_tree(nodes.data, root, box, fn); }

int BroadPhase::allocTree(int n, int parent) {
  // A single leaf already has its slot, so it gets no internal node: 5 leaves split into 2 and 3,
  // and 3 into 1 and 2, which takes 4 nodes.
  if (n <= 1) return -1;
  int slot = takeSlot();
  Node& node = nodes[slot];
  node.parent = parent;
  node.isFree = 0;
  node.isLeaf = 0;
  int first = allocTree(n / 2, slot);
  int second = allocTree(n - n / 2, slot);
  // Indexed afresh because the recursive calls may have grown the array and left `node` dangling.
  nodes[slot].child[0] = first;
  nodes[slot].child[1] = second;
  return slot;
}

// Every internal node of the old tree goes back on the free list. A full tree of
// n leaves has n - 1 internal nodes: half the array and one.
void BroadPhase::collectLeaves(DynArray<int>& leaves) {
  leaves.reserve(nodes.num / 2 + 1);
  for (int i = 0; i < nodes.num; i++) {
    if (nodes[i].isFree) continue;
    if (nodes[i].isLeaf)
      leaves.push(i);
    else
      freeSlot(i);
  }
}

void BroadPhase::buildTree(DynArray<int>& leaves) {
  ProfilerBlock block("build tree", PROFILE_COLOR);
  if (leaves.num == 0) return;
  // allocTree gave no node for a lone leaf, so the leaf itself becomes the root, without the
  // parent it had in the old tree.
  if (leaves.num == 1) {
    root = leaves[0];
    nodes[root].parent = -1;
    return;
  }
  DummyTask dummy("BP dummy");
  dummy.addSub(new BuildBroadPhaseTask(leaves, root, this));
  dummy.schedule();
  waitForBuild(dummy, BUILD_TIMEOUT_MS);
}

void BroadPhase::waitForBuild(DummyTask& dummy, int timeoutMs) {
  int64_t idle = 0;
  int64_t mark = get_ref_time();
  while (!dummy.isFinished()) {
    int64_t now = get_ref_time();
    idle += now - mark;
    if (get_time_msec(idle) > timeoutMs) buildTimedOut(dummy);
    // A task run here is work, not waiting: its time never counts.
    mark = MultiTask::processTasks(false, 0) ? get_ref_time() : now;
  }
}

// Runs of the dirty list walk the finished tree on the task threads, each into
// its own list; the lists join in run order, as one walk would have found them.
void BroadPhase::queryDirty() {
  ProfilerBlock block("query dirty", PROFILE_COLOR);
  DynArray<DynArray<Pair>> found;
  // Rounded up so that the last run may be short: 600 entries make runs of 256, 256 and 88.
  found.resize((dirty.num + DIRTY_RUN - 1) / DIRTY_RUN);
  run_parallel_chunks("query dirty", found.num, [this, &found](int k) {
    int end = std::min(dirty.num, (k + 1) * DIRTY_RUN);
    for (int i = k * DIRTY_RUN; i < end; i++) {
      int e = dirty[i];
      if (e == -1 || nodes[e].isFree || !nodes[e].isLeaf) continue;
      walk_tree(nodes.data, root, nodes[e].box, [&found, k, e](int p) {
        // With the smaller id first, a pair found from both of its dirty ends, 3 and 7, is stored
        // as (3, 7) twice and can be recognised as a repeat.
        if (p != e) found[k].push(Pair{std::min(e, p), std::max(e, p)});
        return true;
      });
    }
  });
  pairs.eraseAll();
  for (const DynArray<Pair>& run : found) pairs.append(run.num, run.data);
  dirty.eraseAll();
}

void BroadPhase::notifyPairs(const std::function<void(int, int)>& fn) {
  ProfilerBlock block("notify pairs", PROFILE_COLOR);
  for (int i = 0; i < pairs.num; i++) {
    const Pair& p = pairs[i];
    // Comparing with the previous entry alone is enough only because updatePairs has sorted the
    // list.
    if (i > 0 && p.first == pairs[i - 1].first && p.second == pairs[i - 1].second) continue;
    fn(p.first, p.second);
  }
}

void BroadPhase::updatePairs(const std::function<void(int, int)>& fn) {
  ProfilerBlock block("BroadPhase::updatePairs", PROFILE_COLOR);
  DynArray<int> leaves;
  // Must come before allocTree, which then reuses the slots freed here instead of growing the
  // array.
  collectLeaves(leaves);
  root = -1;
  root = allocTree(leaves.num, -1);
  buildTree(leaves);
  queryDirty();
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  });
  notifyPairs(fn);
}
