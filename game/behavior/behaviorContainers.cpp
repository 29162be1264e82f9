// Sequence and parallel containers: the tree's inner nodes.
#include <imgui.h>

#include <cstdio>

#include "behavior/behaviorNodes.h"
#include "misc/qy_messages.h"

BehaviorContainer::BehaviorContainer(const BehaviorContainer& o) : BaseBehavior(), children(o.children) {
  for (BaseBehavior* c : children) c->addRef();
}

BehaviorContainer::~BehaviorContainer() {
  for (BaseBehavior* c : children) BaseBehavior::release(c);
}

void BehaviorContainer::dropChildren(DynArray<BaseBehavior*>& dying) {
  for (BaseBehavior* c : children)
    if (c->refCount-- == 1) dying.push(c);
  children.clear();
}

namespace {

const char* const TOO_DEEP = "behaviour tree nested deeper than %d levels";

// Whether `target` is `node` or lies under it; a node shared by two parents is
// walked once. `depth` is the nesting `node` would have: a container with
// children below the limit could neither run nor be saved.
bool holds(const BaseBehavior* node, const BaseBehavior* target, DynArray<const BaseBehavior*>& seen, int depth) {
  if (node == target) return true;
  const auto* c = dynamic_cast<const BehaviorContainer*>(node);
  if (!c || seen.indexOf(node) >= 0) return false;
  if (depth > kMaxNodeDepth && c->children.num) {
    static thread_local char text[80];  // the error keeps only a pointer to it
    snprintf(text, sizeof text, TOO_DEEP, kMaxNodeDepth);
    throw sqbind::SquirrelError(text);
  }
  seen.push(node);
  for (const BaseBehavior* child : c->children)
    if (holds(child, target, seen, depth + 1)) return true;
  return false;
}

// The containers whose update runs on this thread. Appends built from the top
// down escape the check above, so the walk bounds itself.
thread_local int update_depth = 0;

struct UpdateNest {
  UpdateNest() { update_depth++; }
  ~UpdateNest() { update_depth--; }
};

bool too_deep_to_run(const BehaviorContainer& c) {
  if (update_depth <= kMaxNodeDepth || !c.children.num) return false;
  char text[80];
  snprintf(text, sizeof text, TOO_DEEP, kMaxNodeDepth);
  set_error_message(text);
  return true;
}

}  // namespace

// A node that is or holds this container would make a loop that every update,
// release and save walks forever: a script error, nothing appended. So is a
// node that would sit below the nesting limit.
void BehaviorContainer::append(BaseBehavior* b) {
  if (!b) return;
  DynArray<const BaseBehavior*> seen;
  if (holds(b, this, seen, 2)) throw sqbind::SquirrelError("a behaviour node cannot hold itself");
  b->addRef();
  children.push(b);
}

void BehaviorContainer::doImgui() {
  for (BaseBehavior* c : children) c->doImgui();
}

int SequenceBehavior::update(GameObj_Stored& obj) {
  UpdateNest nest;
  if (too_deep_to_run(*this)) return -1;
  for (BaseBehavior* c : children) {
    int r = c->update(obj);
    if (r >= 0) return r;
  }
  return -1;
}

int ParallelBehavior::update(GameObj_Stored& obj) {
  UpdateNest nest;
  if (too_deep_to_run(*this)) return -1;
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
