// The walk of the broad-phase tree shared by queries and the pair search.
#pragma once

#include "broadPhase.h"
#include "wrappedBox.h"

// Calls fn(leaf id) for every leaf below `node` whose box overlaps the query
// box (wrapped_boxes_overlap with the query first, its wrap taken once); false
// from fn ends the walk, and the walk then returns false.
template <class F>
bool walk_wrapped(const BroadPhase::Node* nodes, int node, __m128 wrappedQuery, F& fn) {
  if (node == -1) return true;
  const BroadPhase::Node& n = nodes[node];
  if (!overlap_of_wrapped(wrappedQuery, wrap_box(n.box))) return true;
  if (n.isLeaf) return fn(node);
  return walk_wrapped(nodes, n.child[0], wrappedQuery, fn) && walk_wrapped(nodes, n.child[1], wrappedQuery, fn);
}

template <class F>
bool walk_tree(const BroadPhase::Node* nodes, int node, __m128 box, F&& fn) {
  return walk_wrapped(nodes, node, wrap_box(box), fn);
}
