// The tasks whose bodies are calls of module entries in a fixed order.
#include "misc/qy_profiler.h"
#include "stepCalls.h"
#include "stepTasks.h"
#include "updateStats.h"

namespace {

constexpr uint32_t LOGIC_COLOR = 0xff4080c0u;

}  // namespace

// Hands the whole new state to the module in one call.
MultiTask::Result AddRemoveGameObjsTask::process() {
  ProfilerBlock block("add/remove objects", LOGIC_COLOR);
  call_entry(gameobj_func_table.add_remove_objects, new_state);
  return KILL;
}

// The entries run one after another, so each sees what the earlier ones changed; moving a line
// changes which results are a step old.
MultiTask::Result GameObjAITask::process() {
  ProfilerBlock block("AI stuff", LOGIC_COLOR);
  aiTiming.start();
  const GameObjFuncTable& f = gameobj_func_table;
  call_entry(f.update_weapons);
  call_entry(f.update_behaviors);
  call_entry(f.update_actors);
  call_entry(f.update_buildings);
  aiTiming.stop();
  return KILL;
}

MultiTask::Result GameObjLogicTask::process() {
  ProfilerBlock block("gameobj logic", LOGIC_COLOR);
  logicTiming.start();
  const GameObjFuncTable& f = gameobj_func_table;
  call_entry(f.process_player_input, new_state);
  call_entry(f.update_spells);
  // Tested once outside the visit, so an unbound slot costs no walk over the entities. Placement
  // follows input and spells and so acts on the transforms they leave.
  if (auto place = f.place_on_ground)
    visit_entities<GroundPlaced, Transform>(*new_state,
                                            [&](GameObjId, GroundPlaced& g, Transform& t) { place(&t, &g); });
  call_entry(f.update_trees);
  logicTiming.stop();
  return KILL;
}

// Shares logicTiming with GameObjLogicTask, so the tracker gets two spans if both run in a step;
// the spans must not overlap. Damage is processed before effects and sounds, which can then react
// to it.
MultiTask::Result PostCollLogicTask::process() {
  logicTiming.start();
  const GameObjFuncTable& f = gameobj_func_table;
  call_entry(f.update_perception);
  call_entry(f.process_damage);
  call_entry(f.update_effects_post_coll);
  call_entry(f.update_sounds);
  logicTiming.stop();
  return KILL;
}

MultiTask::Result ProcessEventsTask::process() {
  ProfilerBlock block("process events", LOGIC_COLOR);
  call_entry(gameobj_func_table.process_events, new_state);
  return KILL;
}
