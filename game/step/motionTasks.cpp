// The tasks with logic of their own besides the collision pair: integration of
// motion, the recount of owned mana and the wrap at the world's edges.
#include "misc/qy_profiler.h"
#include "misc/qy_worldWrap.h"
#include "stepCalls.h"
#include "stepTasks.h"
#include "updateStats.h"

namespace {

constexpr uint32_t MOTION_COLOR = 0xffc08040u;
constexpr float STEP_SECONDS = 0.05f;
constexpr float GRAVITY_PER_STEP = 0.5f;

// Damping first, so a damping of 20 or more stops the body before gravity acts.
void integrate(Moving& m, Transform& t) {
  float keep = std::max(1.0f - m.linearDamping * STEP_SECONDS, 0.0f);
  m.vel = m.vel * keep;
  m.vel = m.vel - make_vec4(0, m.gravityScale * GRAVITY_PER_STEP, 0, 0);
  t.pos = t.pos + m.vel * STEP_SECONDS;
}

}  // namespace

MultiTask::Result MoveObjectsTask::process() {
  ProfilerBlock block("move objects", MOTION_COLOR);
  visit_entities<Moving, Transform>(*new_state, [](GameObjId, Moving& m, Transform& t) { integrate(m, t); });
  call_entry(gameobj_func_table.solve_ik);
  return KILL;
}

// Only when flagged: amounts changed without the flag stay uncounted until it is set.
MultiTask::Result RecalcOwnedManaTask::process() {
  ProfilerBlock block("recalc owned mana", MOTION_COLOR);
  GameObjWorldState& s = *new_state;
  if (!s.stateInfo.needManaRecalc) return KILL;
  s.stateInfo.needManaRecalc = false;
  s.stateInfo.unownedMana = 0.0;
  visit_entities<ManaOwner>(s, [](GameObjId, ManaOwner& o) { o.mana = 0.0; });
  visit_entities<StoredMana>(s, [&](GameObjId, StoredMana& m) {
    ManaOwner* owner = s.getGameObj(m.owner).getManaOwner();
    if (owner)
      owner->mana += double(m.amount);
    else
      s.stateInfo.unownedMana += double(m.amount);
  });
  return KILL;
}

MultiTask::Result WrapObjectsTask::process() {
  {
    ProfilerBlock block("wrap objects", MOTION_COLOR);
    visit_entities<Transform>(*new_state, [](GameObjId, Transform& t) { t.pos = wrap_world_pos(t.pos); });
  }
  tailTiming.start();
  tailTimingStarted = true;
  return KILL;
}
