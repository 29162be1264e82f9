// The walk of the broad-phase tree shared by queries and the pair search.
#pragma once

#include "broadPhase.h"
#include "wrappedBox.h"

// Calls fn(leaf id) for every leaf below `node` whose box overlaps `box` (the
// query box is the first argument of the test); false from fn ends the walk,
// and the walk then returns false.
template <class F>
bool walk_tree(const BroadPhase::Node* nodes, int node, __m128 box, F&& fn) {
  if (node == -1) return true;
  const BroadPhase::Node& n = nodes[node];
  if (!wrapped_boxes_overlap(box, n.box)) return true;
  if (n.isLeaf) return fn(node);
  return walk_tree(nodes, n.child[0], box, fn) && walk_tree(nodes, n.child[1], box, fn);
}
