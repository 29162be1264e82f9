#include <gtest/gtest.h>

#include "stepFixture.h"
#include "updateStats.h"

namespace {

// The step as the scene runs it: the root under a DummyTask, the caller running
// tasks until it has finished, then the rotation of the states.
void run_step(MultiTask* root) {
  DummyTask dummy("test step");
  dummy.addSub(root);
  dummy.schedule();
  while (!dummy.isFinished()) MultiTask::processTasks(false, 0);
  render_state_0 = cur_state;
  cur_state = new_state;
  new_state = nullptr;
}

// Each task waits for the one before it; the last is the root.
MultiTask* chain(std::initializer_list<MultiTask*> tasks) {
  MultiTask* prev = nullptr;
  for (MultiTask* t : tasks) {
    t->addSub(prev);
    prev = t;
  }
  return prev;
}

using StepGraph = StepWorld;

TEST_F(StepGraph, AChainOfEveryTaskStepsTheWorld) {
  delete new_state;
  new_state = nullptr;
  GameObj* g = body(make_vec4(511.9f, 20, 3, 1), 1);
  g->compMoving = new Moving;
  g->compMoving->vel = make_vec4(4, 0, 0, 0);
  g->compMoving->gravityScale = 0;
  GameObjId id = cur_state->add(g).getId();
  delete g;
  tailTimingStarted = false;
  for (int step = 1; step <= 3; step++) {
    beforeGameobjTiming.start();
    run_step(chain({new CloneWorldStateTask, new AddRemoveGameObjsTask, new GameObjAITask, new GameObjLogicTask,
                    new MoveObjectsTask, new DetectCollisionsTask, new ResolveCollisionsTask, new PostCollLogicTask,
                    new ProcessEventsTask, new RecalcOwnedManaTask, new WrapObjectsTask}));
    tailTiming.stop();
    ASSERT_NE(render_state_0, cur_state);
    EXPECT_EQ(cur_state->stateInfo.time, step);
    EXPECT_NEAR(getx(cur_state->getGameObj(id).getTransform()->pos), std::fmod(511.9f + 0.2f * step, 512.0f), 1e-3);
    EXPECT_NEAR(getx(render_state_0->getGameObj(id).getTransform()->pos),
                std::fmod(511.9f + 0.2f * (step - 1), 512.0f), 1e-3)
        << "the older state is untouched";
  }
  EXPECT_TRUE(tailTimingStarted);
  EXPECT_EQ(rec.events, (std::vector<uint32_t>{4, 4, 4}));
  EXPECT_EQ(world->states.num, 4);
}

}  // namespace
