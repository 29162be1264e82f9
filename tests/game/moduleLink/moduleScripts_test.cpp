// A world filled by a world script through the loaded stand-in's bind_gameobj:
// the objects it queues appear at the next step, their behaviour trees run in
// the step and a rig carries one object with another.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "fxScript.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjScript.h"
#include "gen/worldStateGlobal.h"
#include "moduleBinding.h"
#include "moduleWorld.h"
#include "physfsScratch.h"
#include "squirrel/sqbind.h"
#include "squirrel/sqbind_vec4f.h"
#include "worldScriptVm.h"

namespace {

const char* const kFillScript = R"(
  function deepcopy(v) {
    if (typeof v != "table") return v
    local copy = {}
    foreach (k, x in v) copy[k] <- deepcopy(x)
    return copy
  }
  // Eastwards at 4 units a second; counts its calls in the object's data.
  function walk(obj) {
    local data = obj.getBehavior().getData()
    data.calls <- data.calls + 1
    obj.getMoving().setVel(vec4f(4.0, 0.0, 0.0, 0.0))
    return 0
  }
  local b = GameObj()
  b.addTransform().setPos(vec4f(100.0, 5.0, 100.0, 1.0))
  b.addMoving().setGravityScale(0.0)
  local root = SequenceBehavior()
  root.append(ScriptedBehavior(walk))
  local behavior = b.addBehavior()
  behavior.setBehavior(root)
  behavior.getData().calls <- 0
  walker <- world_state.addLater(b)

  local lantern = GameObj()
  local id = lantern.newId()
  lantern.addTransform()
  local rig = IKRepeat(1)
  rig.addAction(IKCopyTransform(id, walker))
  lantern.addIKSolver().setAction(rig)
  lantern_id <- world_state.addLater(lantern)
)";

// The file system is up: a script error's call stack names its sources through it.
class ModuleScripts : public PhysfsScratch {
 protected:
  LibraryHandle module = nullptr;
  SQVM* vm = nullptr;

  void SetUp() override {
    PhysfsScratch::SetUp();
    module = load_stand_in();
    ASSERT_TRUE(module);
    vm = sqbind::create_vm(1024);
    set_world_script_vm(vm);
    bind_vec4f(vm);
    bind_vector_functions(vm);
  }
  // The world's script values go before their VM.
  void TearDown() override {
    gameobj_func_table.release_gameobj_world();
    gameobj_func_table.close_gameobj();
    unlink_gameobj();
    free_library(module);
    set_world_script_vm(nullptr);
    sqbind::close_vm(vm);
    PhysfsScratch::TearDown();
  }

  bool run(const char* src) {
    if (!sqbind::compile_buffer(vm, src, int(strlen(src)), "fill")) return false;
    sq_pushroottable(vm);
    bool ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
    sq_poptop(vm);
    return ok;
  }
};

TEST_F(ModuleScripts, AScriptFillsTheWorldAndItsTreesAndRigsRunInTheStep) {
  make_flat_world(5.0f);
  gameobj_func_table.bind_gameobj(vm);
  sqbind::setGlobal(vm, "world_state", cur_state);
  ASSERT_TRUE(run(kFillScript));
  GameObjId walker = sqbind::getGlobal<GameObjId>(vm, "walker");
  GameObjId lantern = sqbind::getGlobal<GameObjId>(vm, "lantern_id");
  EXPECT_FALSE(cur_state->hasEntity(walker)) << "queued until the next step";
  for (int n = 0; n < 10; n++) step_world();

  GameObj_Stored w = cur_state->getGameObj(walker), l = cur_state->getGameObj(lantern);
  ASSERT_TRUE(w.row && l.row);
  // Added before the AI of the first step: ten walks, ten moves of 0.2.
  EXPECT_NEAR(getx(w.getTransform()->pos), 102.0f, 0.01f);
  sqbind::setGlobal(vm, "walker_data", w.getBehavior()->getData(vm));
  EXPECT_TRUE(run("if (walker_data.calls != 10) throw \"calls\""));
  // The rig runs after the move: the lantern stands where the walker now is.
  EXPECT_EQ(getx(l.getTransform()->pos), getx(w.getTransform()->pos));
  EXPECT_EQ(getz(l.getTransform()->pos), 100.0f);
}

// A flocking actor's behaviour sets its goal towards its target each step;
// the actors' update walks it there.
TEST_F(ModuleScripts, AFlockingActorIsWalkedTowardsItsTarget) {
  make_flat_world(5.0f);
  gameobj_func_table.bind_gameobj(vm);
  sqbind::setGlobal(vm, "world_state", cur_state);
  ASSERT_TRUE(run(R"(
    function deepcopy(v) {
      if (typeof v != "table") return v
      local copy = {}
      foreach (k, x in v) copy[k] <- deepcopy(x)
      return copy
    }
    local leader = GameObj()
    leader.addTransform().setPos(vec4f(160.0, 5.0, 100.0, 1.0))
    leader_id <- world_state.addLater(leader)
    local b = GameObj()
    b.addTransform().setPos(vec4f(100.0, 5.0, 100.0, 1.0))
    b.addMoving().setGravityScale(0.0)
    b.addActor()
    b.addPerception()
    b.addSteering()
    local behavior = b.addBehavior()
    behavior.setBehavior(FlockBehavior())
    behavior.getData().target <- leader_id
    flocker <- world_state.addLater(b)
  )"));
  GameObjId flocker = sqbind::getGlobal<GameObjId>(vm, "flocker");
  for (int n = 0; n < 40; n++) step_world();
  GameObj_Stored f = cur_state->getGameObj(flocker);
  ASSERT_TRUE(f.row);
  __m128 p = f.getTransform()->pos;
  EXPECT_GT(getx(p), 106.0f) << "two seconds towards the leader";
  EXPECT_LT(getx(p), 111.0f) << "at no more than the actor's speed";
  EXPECT_NEAR(getz(p), 100.0f, 4.0f) << "its first heading bends the way a little";
}

// The module opens the effects script with the game; effects asked for during
// a step are played by the step through the script's named effects, and the
// script's hook runs once a step.
TEST_F(ModuleScripts, TheGamesEffectsGoThroughTheEffectsScript) {
  std::filesystem::create_directories(dir / "test");
  std::ofstream(dir / "test" / "fx.nut") << R"(
    played <- ""
    updates <- 0
    function smoke_puff(pos, dir, color, strength) { played += "smoke " + getx(pos) + " " + gety(pos) + " " + strength + ";" }
    function spark_burst(pos, dir, color, strength) { played += "spark " + getz(pos) + " " + gety(pos) + ";" }
    function update_fx(dt) { if (dt == 0.05) updates++ }
  )";
  make_flat_world(5.0f);
  gameobj_func_table.init_gameobj();
  SQVM* fx = fx_script_vm.getVM();
  ASSERT_NE(fx, nullptr);
  gameobj_func_table.spawn_water_vapor_fx(10, 20, 3.5f, 2.0f);
  gameobj_func_table.spawn_rubble_fx(40, 50);
  step_world();
  step_world();
  EXPECT_STREQ(sqbind::getGlobal<const char*>(fx, "played"), "smoke 10.5 3.5 2;spark 50.5 5;") << "each once";
  EXPECT_EQ(sqbind::getGlobal<int>(fx, "updates"), 2);
  gameobj_func_table.close_gameobj();
  EXPECT_EQ(fx_script_vm.getVM(), nullptr);
  gameobj_func_table.spawn_rubble_fx(1, 1);
  step_world();  // closed: nothing plays
}

// world_state as generation leaves it, then used after many steps: between
// steps (as a console line or do_imgui) and during one (a scripted behaviour).
// Each object queued appears at a following step. A world_state kept from the
// start is a script error once its state has gone, not a touch of freed memory.
TEST_F(ModuleScripts, WorldStateAfterManyStepsQueuesIntoTheStateTheNextStepsApply) {
  make_flat_world(5.0f);
  gameobj_func_table.bind_gameobj(vm);
  set_world_state_global(vm, cur_state);
  ASSERT_TRUE(run(R"(
    function deepcopy(v) { return v }
    function marker(x) {
      local g = GameObj()
      g.addTransform().setPos(vec4f(x, 5.0, 50.0, 1.0))
      return g
    }
    function add_on_call_30(obj) {
      local data = obj.getBehavior().getData()
      data.calls <- data.calls + 1
      if (data.calls == 30) from_step <- world_state.addLater(marker(30.0))
      return 0
    }
    local b = GameObj()
    b.addTransform()
    local root = SequenceBehavior()
    root.append(ScriptedBehavior(add_on_call_30))
    local behavior = b.addBehavior()
    behavior.setBehavior(root)
    behavior.getData().calls <- 0
    world_state.addLater(b)
    kept <- world_state
  )"));
  for (int n = 0; n < 40; n++) step_world();
  ASSERT_TRUE(run("between <- world_state.addLater(marker(40.0))"));
  step_world();
  for (const char* name : {"from_step", "between"}) {
    GameObj_Stored o = cur_state->getGameObj(sqbind::getGlobal<GameObjId>(vm, name));
    ASSERT_TRUE(o.getTransform()) << name;
    EXPECT_EQ(getz(o.getTransform()->pos), 50.0f) << name;
  }
  ASSERT_TRUE(run("try { kept.addLater(marker(1.0)) } catch (e) { kept_error <- e }"));
  EXPECT_STREQ(sqbind::getGlobal<const char*>(vm, "kept_error"),
               "GameObjWorldState instance used after its native object was moved or freed");
}

// world_state between steps, as a console line meets it, right after a step
// that added or removed an object and so moved rows in the state it built (the
// components scripts hold in that state are cut off then): it still queues.
TEST_F(ModuleScripts, WorldStateQueuesBetweenStepsRightAfterAStepThatAddedOrRemoved) {
  gameobj_func_table.bind_gameobj(vm);
  ASSERT_TRUE(run(R"(
    function marker(x) {
      local g = GameObj()
      g.addTransform().setPos(vec4f(x, 5.0, 50.0, 1.0))
      return g
    }
  )"));
  struct Case {
    const char* queued;
    bool placedStays;
  } cases[] = {{"world_state.addLater(marker(1.0))", true}, {"world_state.removeLater(placed)", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queued);
    make_flat_world(5.0f);
    set_world_state_global(vm, cur_state);
    ASSERT_TRUE(run("placed <- world_state.addLater(marker(0.0))"));
    step_world();
    step_world();  // adds and removes nothing: the next step alone does
    ASSERT_TRUE(run(c.queued));
    step_world();
    ASSERT_TRUE(run(R"(
      again_error <- ""
      try { again <- world_state.addLater(marker(2.0)) } catch (e) { again_error = e }
    )"));
    ASSERT_STREQ(sqbind::getGlobal<const char*>(vm, "again_error"), "");
    step_world();
    EXPECT_TRUE(cur_state->getGameObj(sqbind::getGlobal<GameObjId>(vm, "again")).row);
    EXPECT_EQ(cur_state->getGameObj(sqbind::getGlobal<GameObjId>(vm, "placed")).row != nullptr, c.placedStays);
  }
}

}  // namespace
