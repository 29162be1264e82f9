// The parallel subtree build. Each task owns one internal node of the skeleton
// and its slice of the leaf list: it writes only the nodes below it and reorders
// only its slice, so tasks need no lock.
#include <algorithm>
#include <bit>
#include <cstring>

#include "broadPhase.h"
#include "misc/qy_fatal.h"
#include "misc/qy_utils.h"

namespace {

const int TASK_HALF = 64;  // halves this large are built by tasks of their own
const int STACK_KEYS = 256;

// Float bits ordered as the floats, with NaN above +inf (or below -inf for a
// negative NaN): a total order, so damaged boxes cannot break the split.
uint32_t ordered_bits(float f) {
  uint32_t u = std::bit_cast<uint32_t>(f);
  return u & 0x80000000u ? ~u : u | 0x80000000u;
}

float lane(const __m128& v, int i) { return reinterpret_cast<const float*>(&v)[i]; }

// Per-lane min of the min corners and max of the max corners; a NaN leaf box
// leaves the union alone (min and max return their second operand on NaN).
__m128 union_box(const BroadPhase::Node* nodes, GenSlice<int> leaves) {
  __m128 lo = _mm_set1_ps(__builtin_inff()), hi = _mm_set1_ps(-__builtin_inff());
  for (int id : leaves) {
    lo = _mm_min_ps(nodes[id].box, lo);
    hi = _mm_max_ps(nodes[id].box, hi);
  }
  return _mm_movelh_ps(lo, _mm_movehl_ps(hi, hi));
}

// Orders the slice so that its first half holds the leaves of the smallest keys
// (the split of a full sort; ties may fall either way, as in any unstable sort).
void split_by_key(const BroadPhase::Node* nodes, GenSlice<int> leaves, int axis, uint64_t* keys) {
  int n = leaves.num;
  for (int i = 0; i < n; i++)
    keys[i] = uint64_t(ordered_bits(lane(nodes[leaves[i]].box, axis))) << 32 | uint32_t(leaves[i]);
  std::nth_element(keys, keys + n / 2, keys + n);
  for (int i = 0; i < n; i++) leaves[i] = int(uint32_t(keys[i]));
}

// The keys live in a per-thread scratch block that only grows, so a split
// neither maps nor clears memory (large heap blocks are mappings of their own).
void split_slice(const BroadPhase::Node* nodes, GenSlice<int> leaves, int axis) {
  if (leaves.num <= STACK_KEYS) {
    uint64_t keys[STACK_KEYS];
    split_by_key(nodes, leaves, axis, keys);
    return;
  }
  thread_local DynArray<uint64_t> scratch;
  scratch.reserve(leaves.num);
  split_by_key(nodes, leaves, axis, scratch.data);
}

TempString<64> task_name(GenSlice<int> leaves) {
  char buf[64];
  return TempString<64>(sformat(buf, "BP %p %d", static_cast<void*>(leaves.data), leaves.num));
}

}  // namespace

std::atomic<int> BuildBroadPhaseTask::live{0};

BuildBroadPhaseTask::BuildBroadPhaseTask(GenSlice<int> slice, int target, BroadPhase* bp)
    : MultiTask(task_name(slice)), leaves(slice), node(target), owner(bp) {
  live.fetch_add(1, std::memory_order_relaxed);
}

BuildBroadPhaseTask::~BuildBroadPhaseTask() { live.fetch_sub(1, std::memory_order_relaxed); }

MultiTask::Result BuildBroadPhaseTask::process() {
  if (started) return KILL;
  started = true;
  build(leaves, node);
  return RESTART;
}

void BuildBroadPhaseTask::build(GenSlice<int> leaves, int target) {
  ASSERT(leaves.size()>=2);
  BroadPhase::Node* nodes = owner->nodes.data;
  BroadPhase::Node& node = nodes[target];
  ASSERT(!node.isLeaf);
  node.box = union_box(nodes, leaves);
  __m128 extent = _mm_movehl_ps(node.box, node.box) - node.box;
  split_slice(nodes, leaves, getx(extent) > gety(extent) ? 0 : 1);
  int n = leaves.num, half = n / 2;
  GenSlice<int> halves[2] = {GenSlice<int>(leaves.data, half), GenSlice<int>(leaves.data + half, n - half)};
  for (int h = 0; h < 2; h++) {
    GenSlice<int> part = halves[h];
    if (part.num == 1) {
      node.child[h] = part[0];
      nodes[part[0]].parent = target;
    } else if (half >= TASK_HALF) {
      addSub(new BuildBroadPhaseTask(part, node.child[h], owner));
    } else {
      build(part, node.child[h]);
    }
  }
}
