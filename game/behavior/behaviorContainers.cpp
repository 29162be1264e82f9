// Sequence and parallel containers: the tree's inner nodes.
#include <imgui.h>

#include "behavior/behaviorNodes.h"

BehaviorContainer::BehaviorContainer(const BehaviorContainer& o) : BaseBehavior(), children(o.children) {
  for (BaseBehavior* c : children) c->addRef();
}

BehaviorContainer::~BehaviorContainer() {
  for (BaseBehavior* c : children) BaseBehavior::release(c);
}

namespace {

// Whether `target` is `node` or lies under it; a node shared by two parents is
// walked once.
bool holds(const BaseBehavior* node, const BaseBehavior* target, DynArray<const BaseBehavior*>& seen) {
  if (node == target) return true;
  const auto* c = dynamic_cast<const BehaviorContainer*>(node);
  if (!c || seen.indexOf(node) >= 0) return false;
  seen.push(node);
  for (const BaseBehavior* child : c->children)
    if (holds(child, target, seen)) return true;
  return false;
}

}  // namespace

// A node that is or holds this container would make a loop that every update,
// release and save walks forever: a script error, nothing appended.
void BehaviorContainer::append(BaseBehavior* b) {
  if (!b) return;
  DynArray<const BaseBehavior*> seen;
  if (holds(b, this, seen)) throw sqbind::SquirrelError("a behaviour node cannot hold itself");
  b->addRef();
  children.push(b);
}

void BehaviorContainer::doImgui() {
  for (BaseBehavior* c : children) c->doImgui();
}

int SequenceBehavior::update(GameObj_Stored& obj) {
  for (BaseBehavior* c : children) {
    int r = c->update(obj);
    if (r >= 0) return r;
  }
  return -1;
}

int ParallelBehavior::update(GameObj_Stored& obj) {
  int best = -1;
  for (BaseBehavior* c : children) {
    int r = c->update(obj);
    if (r > best) best = r;
  }
  return best;
}

// Each header has the node's own id, so two sequences open and close apart.
void SequenceBehavior::doImgui() {
  ImGui::PushID(this);
  if (ImGui::CollapsingHeader("Sequence")) BehaviorContainer::doImgui();
  ImGui::PopID();
}

void ParallelBehavior::doImgui() {
  ImGui::PushID(this);
  if (ImGui::CollapsingHeader("Parallel")) BehaviorContainer::doImgui();
  ImGui::PopID();
}
