/*
 * Opens a step: clones the state, moves its land, then posts the periodic events and now and then
 * collects script garbage. Everything after the clone works from new_state, and the event schedule
 * follows its already advanced clock.
 */
#include "cloneWorldState.h"
#include "gameobjEvent.h"
#include "gen/worldStateGlobal.h"
#include "misc/qy_log.h"
#include "misc/qy_profiler.h"
#include "stepCalls.h"
#include "stepTasks.h"
#include "updateStats.h"
#include "worldScriptVm.h"

namespace {

constexpr uint32_t CLONE_COLOR = 0xff40a040u;
constexpr uint32_t EVENT_EVERY_STEP = 4;
constexpr uint32_t EVENT_EVERY_TENTH = 3;

void post_event(uint32_t type) {
  auto post = gameobj_func_table.post_gameobj_event;
  // The event is allocated only when a handler is bound, since the handler takes over the pointer.
  if (post) post(new GameObjEvent(type, 0));
}

void collect_garbage() {
  ProfilerBlock block("collect garbage", CLONE_COLOR);
  garbageTiming.start();
  SQVM* vm = get_world_script_vm();
  int cycles = vm ? int(sq_collectgarbage(vm)) : 0;
  debug("collected %d garbage cycles", cycles);
  garbageTiming.stop();
}

}  // namespace

MultiTask::Result CloneWorldStateTask::process() {
  ProfilerBlock block("CloneWorldStateTask::process", CLONE_COLOR);
  beforeGameobjTiming.stop();
  {
    ProfilerBlock clone("clone state", CLONE_COLOR);
    cloneStateTiming.start();
    new_state = clone_state_entities(cur_state);
    cloneStateTiming.stop();
  }
  // world_state moves on with the states: the one it named goes two rotations on.
  point_world_state_at_step(new_state);
  hmupdateTiming.start();
  // Needs the clone made above; timed apart from it.
  move_cloned_land(cur_state, new_state);
  hmupdateTiming.stop();
  int t = new_state->stateInfo.time;
  post_event(EVENT_EVERY_STEP);
  if (t % 10 == 0) post_event(EVENT_EVERY_TENTH);
  // True on every 256th step, such as 256 and 512, to spread the cost of a full collection.
  if ((t & 255) == 0) collect_garbage();
  return KILL;
}
