// A world of test-built states for the step tasks: terrain blocks from a test
// allocator, events and module calls recorded by doubles, and small builders of
// the objects the tasks walk.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "stepTasks.h"

// Runs one task outside any graph, as a worker would, and deletes it.
template <class T>
void run_task() {
  T* task = new T;
  EXPECT_EQ(task->process(), MultiTask::KILL);
  delete task;
}

struct Recorded {
  std::vector<uint32_t> events;  // types posted, in order
  int worldContactCalls = 0;
  std::vector<CollisionPairs::Contact*> contactCalls;
  std::vector<int> boxKinds;
  std::vector<__m128> boxes;
};
extern Recorded* recorded;

class StepWorld : public ::testing::Test {
 protected:
  std::vector<std::unique_ptr<EarthseaData>> blocks;
  Recorded rec;
  GameObjWorld* world = nullptr;

  void SetUp() override;
  void TearDown() override;
  GameObjWorldState& state() { return *new_state; }

  // Adds a builder to the state and returns the new object's id.
  GameObjId add(GameObj* b);
  static GameObj* body(__m128 pos, float invMass);
};
