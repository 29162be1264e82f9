// The last release of a node in a tree whose nodes are shared by count
// (behaviour nodes, IK actions). Scripts can nest trees to any depth, so the
// subtree is destroyed from a work list rather than by recursion.
#pragma once

#include "cont/qy_dynArray.h"

// Node: a `refCount`, and `dropChildren`(dying), which gives up the node's
// references on its children and adds those it held the last one of.
template <class Node>
void release_shared_node(Node* node) {
  if (!node || node->refCount-- != 1) return;
  DynArray<Node*> dying;
  dying.push(node);
  while (dying.num) {
    Node* n = dying.back();
    dying.resize(dying.num - 1);
    n->dropChildren(dying);
    delete n;
  }
}
