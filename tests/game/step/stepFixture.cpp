/*
 * Gives each step test a world of two states, the newer one copied from the older, with doubles in
 * place of the terrain allocator and the event poster. The doubles are plain functions, so they
 * reach the running fixture through two pointers that SetUp sets and TearDown clears.
 */
#include "stepFixture.h"

#include "broadPhase.h"
#include "gameobjEvent.h"
#include "gen/earthsea.h"

Recorded* recorded = nullptr;

namespace {

std::vector<std::unique_ptr<EarthseaData>>* made_blocks = nullptr;

EarthseaData* test_alloc_earthsea() {
  // Held by pointer, so a block keeps its address when the vector grows.
  made_blocks->push_back(std::make_unique<EarthseaData>());
  return made_blocks->back().get();
}

void record_event(GameObjEvent* e) {
  recorded->events.push_back(e->type);
  // The double takes the event over: its type is kept, the object is not.
  delete e;
}

}  // namespace

void StepWorld::SetUp() {
  made_blocks = &blocks;
  recorded = &rec;
  gameobj_func_table.alloc_earthsea = test_alloc_earthsea;
  gameobj_func_table.post_gameobj_event = record_event;
  world = new GameObjWorld;
  cur_state = new GameObjWorldState(world);
  world->addState(cur_state);
  new_state = new GameObjWorldState(*cur_state);
  world->addState(new_state);
}

void StepWorld::TearDown() {
  delete world;
  cur_state = new_state = nullptr;
  gameobj_func_table = GameObjFuncTable{};
  earthsea_pool.clear();
  broad_phase.clear();
  made_blocks = nullptr;
  recorded = nullptr;
}

GameObjId StepWorld::add(GameObj* b) {
  GameObjId id = new_state->add(b).getId();
  // The builder dies here, so callers go on with the id, not with b.
  delete b;
  return id;
}

GameObj* StepWorld::body(__m128 pos, float invMass) {
  GameObj* b = new GameObj;
  b->compTransform = new Transform;
  b->compTransform->pos = pos;
  b->compPhysBody = new PhysBody;
  b->compPhysBody->invMass = invMass;
  return b;
}

namespace {

// The caller runs every task: the serial twin of the step's graph.
class TaskSystem : public ::testing::Environment {
 public:
  void SetUp() override { init_multi_task(1); }
  void TearDown() override { close_multi_task(); }
};
const auto* task_system = ::testing::AddGlobalTestEnvironment(new TaskSystem);

}  // namespace

// The scene's flag, which the wrap task sets.
std::atomic<bool> tailTimingStarted{false};
