// Behaviour trees in component records: the root's node records, depth-first
// (behavior/behaviorRecords.cpp); a component without a tree writes the empty
// "Seq", which does what no tree does.
#include "behavior/behaviorNodes.h"
#include "fieldRecords.h"

void save_field(BaseBehavior* const& root, OutputStream& out) {
  if (root) {
    root->save(out);
    return;
  }
  out.writeShortString("Seq");
  out.put(uint32_t(0));
}

// The loaded tree's reference becomes the component's.
void load_field(BaseBehavior*& root, InputStream& in) {
  BaseBehavior* loaded = BaseBehavior::loadDerived(in);
  BaseBehavior::release(root);
  root = loaded;
}
