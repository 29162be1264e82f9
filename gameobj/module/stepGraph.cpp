// The step's graph. Each task waits for the one before it, except that the
// fluid simulation runs beside the additions and removals: it touches only the
// fluid layers, and it has ended before detection reads water. Nothing else runs
// side by side, so the result does not depend on the number of task threads.
#include "commonFx.h"
#include "fluidSim.h"
#include "standIn.h"
#include "stepTasks.h"
#include "updateStats.h"

namespace stand_in {

namespace {

// Each task in turn waits for the one before it; returns the last.
MultiTask* chain(std::initializer_list<MultiTask*> tasks, MultiTask* first) {
  MultiTask* prev = first;
  for (MultiTask* t : tasks) {
    t->addSub(prev);
    prev = t;
  }
  return prev;
}

// After the clone: the fluid step from the completed state's layer, beside the
// queued additions and removals.
MultiTask* fork_after_clone(MultiTask* clone) {
  auto* fork = new SpawningTask("after clone", [](SpawningTask* self) {
    self->addSub(HeightmapData::simWater(cur_state->earthsea.data->water));
    self->addSub(new AddRemoveGameObjsTask);
  });
  fork->addSub(clone);
  return fork;
}

}  // namespace

MultiTask* update_gameobj() {
  beforeGameobjTiming.start();
  MultiTask* clone = new CloneWorldStateTask;
  return chain({new GameObjAITask, new GameObjLogicTask, new MoveObjectsTask, update_common_fx(STEP_SECONDS),
                new DetectCollisionsTask, new ResolveCollisionsTask, new PostCollLogicTask, new ProcessEventsTask,
                new RecalcOwnedManaTask, new WrapObjectsTask},
               fork_after_clone(clone));
}

}  // namespace stand_in
