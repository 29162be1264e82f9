/*
 * Runs the step's tasks one at a time on the fixture's small worlds and compares what each leaves
 * in the new state, the events and the log. Several tests use tables whose numbers tell one rule
 * or order of steps from another. The function table's entries are filled with lambdas that
 * capture nothing, so those report through static or namespace-scope pointers aimed at a test's
 * locals. The last tests check how indices are split into runs and the names of the task classes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "misc/qy_log.h"
#include "squirrel/sqbind_core.h"
#include "stepCalls.h"
#include "stepFixture.h"
#include "hmData/hmData.h"
#include "updateStats.h"
#include "worldScriptVm.h"

namespace {

// The offset is an earlier debug_log_text.num; the text from there to the present end is copied
// under the log's lock, so the result stays valid after later logging.
std::string log_since(int offset) {
  std::lock_guard<std::recursive_mutex> lock(debug_log_mutex);
  return std::string(debug_log_text.data + offset, size_t(debug_log_text.num - offset));
}

using CloneTask = StepWorld;

TEST_F(CloneTask, PostsTheStepEventsAndCollectsGarbageOnTheirSteps) {
  struct Case {
    int time;  // after the clone
    std::vector<uint32_t> events;
    bool collects;
  };
  // Event 4 comes at each step, event 3 after it when the time divides by 10, and the collection
  // runs when it divides by 256: 2560 = 10 x 256 does both, 257 neither.
  const Case cases[] = {{9, {4}, false},          {10, {4, 3}, false}, {20, {4, 3}, false},
                        {256, {4}, true},         {512, {4}, true},    {2560, {4, 3}, true},
                        {257, {4}, false}};
  SQVM* vm = sqbind::create_vm(1024);
  set_world_script_vm(vm);
  for (const Case& c : cases) {
    rec.events.clear();
    // The clone adds one to the time, so 2559 here tests step 2560.
    cur_state->stateInfo.time = c.time - 1;
    // Only text logged past this mark counts, or a collection in an earlier case would pass for
    // this one's.
    int mark = debug_log_text.num;
    beforeGameobjTiming.start();
    run_task<CloneWorldStateTask>();
    EXPECT_EQ(new_state->stateInfo.time, c.time);
    EXPECT_EQ(rec.events, c.events) << c.time;
    EXPECT_EQ(log_since(mark).find("collected 0 garbage cycles") != std::string::npos, c.collects) << c.time;
    EXPECT_EQ(world->states[world->states.num - 1], new_state);
  }
  set_world_script_vm(nullptr);
  sqbind::close_vm(vm);
}

TEST_F(CloneTask, PointsTheTerrainAtTheNewBlock) {
  run_task<CloneWorldStateTask>();
  EXPECT_NE(new_state->earthsea.data, cur_state->earthsea.data);
  // HeightmapData::hmap is global and has to follow the clone, or terrain access through it would
  // still reach the older state's block.
  EXPECT_EQ(HeightmapData::hmap, new_state->earthsea.data->hmap);
}

using MoveTask = StepWorld;

TEST_F(MoveTask, DampsThenFallsThenMoves) {
  struct Case {
    __m128 vel;
    float damping, gravity;
    __m128 velAfter;
  };
  // A step is 0.05 s and damping scales the velocity by 1 - damping x 0.05, not below 0: 10 halves
  // 2 to 1, while 40 gives -1 and so 0. Gravity then takes 0.5 x its scale from y; in the first
  // case that -0.5 would be damped away if it came first.
  const Case cases[] = {
      {make_vec4(3, 4, 5, 0), 20, 1, make_vec4(0, -0.5f, 0, 0)},  // stopped before gravity acts
      {make_vec4(3, 4, 5, 0), 40, 0, make_vec4(0, 0, 0, 0)},
      {make_vec4(2, 0, 0, 0), 0, 1, make_vec4(2, -0.5f, 0, 0)},
      {make_vec4(2, 0, 0, 0), 10, 2, make_vec4(1, -1.0f, 0, 0)},
  };
  std::vector<GameObjId> ids;
  for (const Case& c : cases) {
    GameObj* b = new GameObj;
    b->compTransform = new Transform;
    b->compTransform->pos = make_vec4(10, 10, 10, 1);
    b->compMoving = new Moving;
    b->compMoving->vel = c.vel;
    b->compMoving->linearDamping = c.damping;
    b->compMoving->gravityScale = c.gravity;
    ids.push_back(add(b));
  }
  int iks = 0;
  static int* ik_calls;
  ik_calls = &iks;
  gameobj_func_table.solve_ik = [] { ++*ik_calls; };
  run_task<MoveObjectsTask>();
  // Once for the task, not once for each of the four objects.
  EXPECT_EQ(iks, 1);
  for (size_t i = 0; i < ids.size(); i++) {
    GameObj_Stored o = state().getGameObj(ids[i]);
    for (int lane = 0; lane < 4; lane++) {
      EXPECT_FLOAT_EQ(o.getMoving()->vel[lane], cases[i].velAfter[lane]) << i << " lane " << lane;
      // The position moves by the velocity already damped and pulled down: y in the first case is
      // 10 - 0.5 x 0.05 = 9.975.
      float pos = lane == 3 ? 1.0f : 10.0f + cases[i].velAfter[lane] * 0.05f;
      EXPECT_FLOAT_EQ(o.getTransform()->pos[lane], pos) << i << " lane " << lane;
    }
  }
}

using WrapTask = StepWorld;

TEST_F(WrapTask, WrapsXAndZOnlyAndStartsTheTail) {
  // Start and expected value, in a range from 0 up to but not including 512. -8000 + 16 x 512 =
  // 192 and 1536 - 3 x 512 = 0 need more than one world width added or taken off.
  const float xs[][2] = {{512, 0}, {-1, 511}, {600, 88}, {0, 0}, {511.5f, 511.5f}, {-8000, 192}, {1536, 0}};
  std::vector<GameObjId> ids;
  for (auto& x : xs) {
    GameObj* b = new GameObj;
    b->compTransform = new Transform;
    // x and z share the value, and y lies beyond 512 to show it is left alone.
    b->compTransform->pos = make_vec4(x[0], 700, x[0], 1);
    ids.push_back(add(b));
  }
  tailTimingStarted = false;
  run_task<WrapObjectsTask>();
  tailTiming.stop();
  EXPECT_TRUE(tailTimingStarted);
  for (size_t i = 0; i < ids.size(); i++) {
    __m128 p = state().getGameObj(ids[i]).getTransform()->pos;
    EXPECT_EQ(getx(p), xs[i][1]) << xs[i][0];
    EXPECT_EQ(getz(p), xs[i][1]) << xs[i][0];
    EXPECT_EQ(gety(p), 700.0f) << "y is never wrapped";
    EXPECT_EQ(getw(p), 1.0f);
  }
}

using ManaTask = StepWorld;

TEST_F(ManaTask, RecountsOwnedManaOnlyWhenFlagged) {
  GameObj* owner = new GameObj;
  owner->compManaOwner = new ManaOwner;
  // 999 here and 50 below are leftovers the recount must replace, not add to.
  owner->compManaOwner->mana = 999;
  GameObjId ownerId = add(owner);
  // 2.5 + 1.0 go to the owner; 4.0 has no owner and 8.0 names an id not in the state, so 12 is
  // unowned.
  const struct {
    GameObjId owner;
    float amount;
  } stores[] = {{ownerId, 2.5f}, {ownerId, 1.0f}, {GameObjId(), 4.0f}, {GameObjId(123456), 8.0f}};
  for (auto& s : stores) {
    GameObj* b = new GameObj;
    b->compStoredMana = new StoredMana;
    b->compStoredMana->owner = s.owner;
    b->compStoredMana->amount = s.amount;
    add(b);
  }
  state().stateInfo.needManaRecalc = false;
  run_task<RecalcOwnedManaTask>();
  EXPECT_EQ(state().getGameObj(ownerId).getManaOwner()->mana, 999.0) << "nothing recounted while unflagged";
  state().stateInfo.needManaRecalc = true;
  state().stateInfo.unownedMana = 50;
  run_task<RecalcOwnedManaTask>();
  EXPECT_FALSE(state().stateInfo.needManaRecalc);
  EXPECT_EQ(state().getGameObj(ownerId).getManaOwner()->mana, 3.5);
  EXPECT_EQ(state().stateInfo.unownedMana, 12.0) << "no owner, and an owner that does not exist";
}

using LogicTasks = StepWorld;

// The call order of each task's entries, recorded by name.
std::vector<std::string>* calls;
#define QY_RECORD(name) [] { calls->push_back(#name); }
#define QY_RECORD_STATE(name) [](GameObjWorldState* s) { \
  EXPECT_EQ(s, new_state);                               \
  calls->push_back(#name);                               \
}

TEST_F(LogicTasks, CallTheirEntriesInOrder) {
  std::vector<std::string> seen;
  calls = &seen;
  GameObjFuncTable& f = gameobj_func_table;
  f.update_weapons = QY_RECORD(update_weapons);
  f.update_behaviors = QY_RECORD(update_behaviors);
  f.update_actors = QY_RECORD(update_actors);
  f.update_buildings = QY_RECORD(update_buildings);
  f.process_player_input = QY_RECORD_STATE(process_player_input);
  f.update_spells = QY_RECORD(update_spells);
  f.place_on_ground = [](Transform* t, GroundPlaced* g) {
    ASSERT_TRUE(t && g);
    calls->push_back("place_on_ground");
  };
  f.update_trees = QY_RECORD(update_trees);
  f.update_perception = QY_RECORD(update_perception);
  f.process_damage = QY_RECORD(process_damage);
  f.update_effects_post_coll = QY_RECORD(update_effects_post_coll);
  f.update_sounds = QY_RECORD(update_sounds);
  f.process_events = QY_RECORD_STATE(process_events);
  f.add_remove_objects = QY_RECORD_STATE(add_remove_objects);
  for (int i = 0; i < 2; i++) {
    GameObj* b = new GameObj;
    b->compTransform = new Transform;
    b->compGroundPlaced = new GroundPlaced;
    add(b);
  }
  // With no GroundPlaced, this object must add no third place_on_ground call.
  GameObj* floating = new GameObj;
  floating->compTransform = new Transform;
  add(floating);
  run_task<GameObjAITask>();
  run_task<GameObjLogicTask>();
  run_task<PostCollLogicTask>();
  run_task<ProcessEventsTask>();
  run_task<AddRemoveGameObjsTask>();
  const std::vector<std::string> want = {
      "update_weapons",    "update_behaviors", "update_actors",     "update_buildings",
      "process_player_input", "update_spells", "place_on_ground",   "place_on_ground",
      "update_trees",      "update_perception", "process_damage",   "update_effects_post_coll",
      "update_sounds",     "process_events",   "add_remove_objects"};
  EXPECT_EQ(seen, want);
}

// The collision tasks hand their slots out in runs: every index once, across run ends.
TEST(StepRuns, VisitEveryIndexOnce) {
  for (int count : {0, 1, 511, 512, 513, 1500}) {
    std::vector<int> seen(size_t(count), 0);
    each_in_runs("runs", count, CONTACT_RUN, [&](int i) { seen[size_t(i)]++; });
    // A skipped index stays 0 and a repeated one reaches 2 or more; either lowers the count of
    // ones.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), count) << count;
  }
}

TEST(StepTaskClasses, CarryTheirNames) {
  const struct {
    MultiTask* task;
    const char* name;
  } cases[] = {{new AddRemoveGameObjsTask, "add/remove objs"}, {new CloneWorldStateTask, "clone world state"},
               {new DetectCollisionsTask, "detect coll"},     {new GameObjAITask, "ai stuff"},
               {new GameObjLogicTask, "gameobj logic"},       {new MoveObjectsTask, "move objs"},
               {new PostCollLogicTask, "post coll logic"},    {new ProcessEventsTask, "events"},
               {new RecalcOwnedManaTask, "recalc mana"},      {new ResolveCollisionsTask, "resolve coll"},
               {new WrapObjectsTask, "wrap objs"}};
  for (auto& c : cases) {
    EXPECT_STREQ(c.task->getName(), c.name);
    // Never scheduled, so the task is still in its first state and the test deletes it.
    EXPECT_EQ(c.task->state.load(), MultiTask::CREATED);
    delete c.task;
  }
}

}  // namespace
