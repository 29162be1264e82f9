// What the world's scripts hang on objects, run by the step: behaviour trees and
// inverse-kinematics rigs. Kept apart from the class binding, which reaches the
// renderer, so that programs without one can step scripted worlds.
#include <vector>

#include "gen/baseBehavior.h"
#include "gen/ikAction.h"
#include "standIn.h"

namespace stand_in {

// Ids first: a scripted node may queue additions and removals, never move a row
// while it runs. The root is held for its update, so a node that drops its own
// object's tree does not free the tree under itself.
void update_behaviors() {
  GameObjWorldState& s = *new_state;
  std::vector<GameObjId> ids;
  visit_entities<Behavior>(s, [&](GameObjId id, Behavior&) { ids.push_back(id); });
  for (GameObjId id : ids) {
    GameObj_Stored obj = s.getGameObj(id);
    Behavior* b = obj.getBehavior();
    BaseBehavior* root = b ? b->behavior : nullptr;
    if (!root) continue;
    root->addRef();
    root->update(obj);
    BaseBehavior::release(root);
  }
}

// After the move: every solver's root action performs once; its repeats decide
// how many relaxation passes run.
void solve_ik() {
  visit_entities<IKSolver>(*new_state, [](GameObjId, IKSolver& s) {
    if (s.action) s.action->perform(&s);
  });
}

}  // namespace stand_in
