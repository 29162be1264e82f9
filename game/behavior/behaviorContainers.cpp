// Sequence and parallel containers: the tree's inner nodes.
#include <imgui.h>

#include "behavior/behaviorNodes.h"

BehaviorContainer::BehaviorContainer(const BehaviorContainer& o) : BaseBehavior(), children(o.children) {
  for (BaseBehavior* c : children) c->addRef();
}

BehaviorContainer::~BehaviorContainer() {
  for (BaseBehavior* c : children) BaseBehavior::release(c);
}

void BehaviorContainer::append(BaseBehavior* b) {
  if (!b) return;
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
