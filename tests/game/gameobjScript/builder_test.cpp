// World scripts build objects through the game-object classes: a builder filled
// with components, a behaviour tree and a rig, queued into a state and added at
// its next addScheduled.
#include <gtest/gtest.h>

#include "behavior/behaviorNodes.h"
#include "behaviorWorld.h"
#include "gameobjScript/gameobjClasses.h"
#include "gen/gameobjScript.h"
#include "ik/ikScript.h"
#include "squirrel/sqbind_vec4f.h"

namespace {

class GameObjScript : public BehaviorWorld {
 protected:
  void SetUp() override {
    BehaviorWorld::SetUp();
    bind_vec4f(vm);
    bind_vector_functions(vm);
    bind_gameobj_classes(vm);
    sqbind::setGlobal(vm, "world_state", state);
  }

  // Runs the script and reports the script error (or the log) when it fails.
  void script(const std::string& src) { ASSERT_TRUE(run(src)) << error_bar() << log(); }
  // Scripts hold entity ids as user pointers.
  GameObjId global_id(const char* name) { return sqbind::getGlobal<GameObjId>(vm, name); }
};

TEST_F(GameObjScript, AQueuedBuilderBecomesAnEntityWithItsComponentsTreeAndRig) {
  script(R"(
    function walk(obj) {
      local data = obj.getBehavior().getData()
      data.calls <- data.calls + 1
      obj.getMoving().setVel(obj.getTransform().getPos() * 2.0)
      return obj.getId() == world_state_id ? 5 : 0
    }
    local b = GameObj()
    b.addTransform().setPos(vec4f(1.0, 2.0, 3.0, 1.0))
    b.addMoving().setGravityScale(0.0)
    local root = ParallelBehavior()
    root.append(FlockBehavior())
    root.append(ScriptedBehavior(walk))
    local behavior = b.addBehavior()
    behavior.setBehavior(root)
    behavior.getData().calls <- 0
    local rig = IKRepeat(2)
    rig.addAction(IKSolveAngularConstraints())
    b.addIKSolver().setAction(rig)
    spawned <- world_state.addLater(b)
    spawned_later <- b.getId()
  )");
  GameObjId id = global_id("spawned");
  EXPECT_EQ(global_id("spawned_later"), 0u);
  ASSERT_NE(id, 0u);
  EXPECT_FALSE(state->hasEntity(id));
  state->addScheduled();
  GameObj_Stored obj = get(id);
  ASSERT_TRUE(obj.getTransform());
  EXPECT_EQ(gety(obj.getTransform()->pos), 2.0f);
  EXPECT_EQ(obj.getMoving()->gravityScale, 0.0f);

  auto* root = dynamic_cast<ParallelBehavior*>(obj.getBehavior()->behavior);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->children.num, 2);
  EXPECT_TRUE(dynamic_cast<FlockBehavior*>(root->children[0]));
  // The walk is the tree's largest result; it sees its own object.
  sqbind::setGlobal(vm, "world_state_id", id);
  EXPECT_EQ(root->update(obj), 5);
  EXPECT_EQ(getz(obj.getMoving()->vel), 6.0f);

  auto* rig = dynamic_cast<IKRepeat*>(obj.getIKSolver()->action);
  ASSERT_TRUE(rig);
  EXPECT_EQ(rig->iterations, 2);
  EXPECT_EQ(rig->actions.num, 1);
  sqbind::setGlobal(vm, "obj_data", obj.getBehavior()->getData(vm));
  script("assert(obj_data.calls == 1)");
}

TEST_F(GameObjScript, EachQueuingMakesItsOwnEntity) {
  script(R"(
    local b = GameObj()
    b.addTransform()
    reserved <- b.newId()
    first <- world_state.addLater(b)
    second <- world_state.addLater(b)
    none <- world_state.addLater(null)
    b.addMoving()
    third <- world_state.addLater(b)
  )");
  GameObjId reserved = global_id("reserved"), first = global_id("first"), second = global_id("second"),
            third = global_id("third");
  EXPECT_NE(reserved, 0u);
  EXPECT_EQ(first, reserved);
  EXPECT_NE(second, first);
  EXPECT_NE(third, second);
  EXPECT_EQ(global_id("none"), 0u);
  state->addScheduled();
  // A builder changed after queuing leaves the queued copies as they were.
  EXPECT_FALSE(get(second).getMoving());
  EXPECT_TRUE(get(third).getMoving());
  for (GameObjId id : {first, second, third}) EXPECT_TRUE(state->hasEntity(id));
}

// Every readable field type reads back what was written; strings and colours have
// no script conversion, so they have no getter.
TEST_F(GameObjScript, FieldAccessorsRoundTrip) {
  script(R"(
    local b = GameObj()
    local cases = [
      [b.addMoving(), "LinearDamping", 0.25],
      [b.addActor(), "MoveType", 3],
      [b.addActor(), "ReachedTarget", true],
      [b.addPhysBody(), "SelfMask", 6],
      [b.addActorPart(), "Parent", b.newId()],
    ]
    foreach (c in cases) {
      c[0]["set" + c[1]](c[2])
      assert(c[0]["get" + c[1]]() == c[2])
    }
    local t = b.addTransform()
    t.setPos(vec4f(4.0, 5.0, 6.0, 1.0))
    assert(getz(t.getPos()) == 6.0)
    assert(!("getDamageSound" in b.addActor()))
    assert(!b.empty())
  )");
}

TEST_F(GameObjScript, ABuilderNobodyQueuedIsFreedWithItsInstanceAndItsTree) {
  script(R"(
    local b = GameObj()
    local root = SequenceBehavior()
    b.addBehavior().setBehavior(root)
    kept <- root
  )");
  BaseBehavior* root = sqbind::getGlobal<BaseBehavior*>(vm, "kept");
  ASSERT_TRUE(root);
  // The builder went with its instance and released the tree: only the instance
  // "kept" holds it now.
  EXPECT_EQ(root->refCount, 1);
}

}  // namespace
