// Scripts that keep a component or a stored handle longer than it lives: the
// component gets a script error naming its class, the handle reads as removed,
// and nothing reads freed memory (this file runs clean under AddressSanitizer).
#include <gtest/gtest.h>

#include <functional>

#include "behavior/behaviorNodes.h"
#include "behaviorWorld.h"
#include "gameobjScript/gameobjClasses.h"
#include "gen/gameobjScript.h"
#include "squirrel/sqbind_guard.h"
#include "squirrel/sqbind_vec4f.h"

namespace {

// The text starts with the class name, so an error raised for some other component class does not
// match.
const char* const DETACHED = "Transform instance used after its native object was moved or freed";

class KeptComponents : public BehaviorWorld {
 protected:
  // The entity each test keeps things from. Its transform has x = 1, the value the tests compare
  // against.
  GameObjId walker;

  void SetUp() override {
    BehaviorWorld::SetUp();
    bind_vec4f(vm);
    bind_vector_functions(vm);
    bind_gameobj_classes(vm);
    auto* b = new GameObj;
    b->compTransform = transform_at(_mm_setr_ps(1.0f, 2.0f, 3.0f, 1.0f));
    walker = add(b);
    // keep stores its argument and the transform in global slots, so both outlive the call. The 0
    // it returns is what the node's update reports.
    ASSERT_TRUE(run(R"(
      function keep(obj) {
        kept_obj <- obj
        kept <- obj.getTransform()
        return 0
      }
    )"));
  }

  // Runs the scripted node that keeps the walker's handle and its transform.
  void keepFromNode() {
    // The node and the stored handle are locals, so when this returns only the script's globals
    // still refer to the walker's handle and transform.
    ScriptedBehavior node(global("keep"));
    GameObj_Stored obj = get(walker);
    EXPECT_EQ(node.update(obj), 0) << error_bar();
  }

  // Copies the message before popping it, because the pointer from sq_getstring belongs to the
  // VM's string. Gives an empty string when the last error is not a string.
  std::string lastError() {
    sq_getlasterror(vm);
    const SQChar* s = nullptr;
    std::string r = SQ_SUCCEEDED(sq_getstring(vm, -1, &s)) ? s : "";
    sq_poptop(vm);
    return r;
  }
};

TEST_F(KeptComponents, AKeptRowComponentWorksUntilRowsChangeThenRaisesAScriptError) {
  struct Case {
    const char* change;
    std::function<void()> apply;
  };
  // The cases share one world and run in order. Removing the walker has to come last, since each
  // case begins by keeping its transform again.
  const Case cases[] = {
      {"another entity added", [&] { add(new GameObj); }},
      {"another row removed",
       [&] {
         GameObjId other = add(new GameObj);
         // The add above has already detached the transform kept at the top of the loop. Without
         // keeping a fresh one, the removal would have nothing left to detach.
         keepFromNode();  // kept after the add
         state->remove(other);
       }},
      {"its own row removed", [&] { state->remove(walker); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    keepFromNode();
    ASSERT_TRUE(run("assert(getx(kept.getPos()) == 1.0)")) << log();
    c.apply();
    EXPECT_FALSE(run("kept.setPos(vec4f(9.0, 9.0, 9.0, 1.0))"));
    EXPECT_NE(lastError().find(DETACHED), std::string::npos) << lastError();
    // The refused write must not have reached the row: x is still 1, not 9. The last case has
    // removed the walker, so there is nothing to read.
    if (state->hasEntity(walker)) { EXPECT_EQ(getx(get(walker).getTransform()->pos), 1.0f); }
  }
}

TEST_F(KeptComponents, AStateGoingAwayDetachesTheComponentsReadFromIt) {
  // The clone holds the walker under the same id. The original state stays alive throughout, so
  // the component must be tied to the state it was read from, not merely to the entity's id.
  auto* clone = new GameObjWorldState(*state);
  sqbind::setGlobal(vm, "walker", walker);
  GameObj_Stored obj = clone->getGameObj(walker);
  ScriptedBehavior node(global("keep"));
  EXPECT_EQ(node.update(obj), 0) << error_bar();
  delete clone;
  EXPECT_FALSE(run("kept.getPos()"));
  EXPECT_NE(lastError().find(DETACHED), std::string::npos) << lastError();
}

TEST_F(KeptComponents, ABuildersComponentKeptAfterTheBuilderIsFreedRaisesAScriptError) {
  // b is local to this script, so the builder goes when the script ends, while the global kept
  // still holds its component. The same getPos call works inside the script and fails in the next
  // one.
  ASSERT_TRUE(run(R"(
    local b = GameObj()
    kept <- b.addTransform()
    kept.setPos(vec4f(4.0, 0.0, 0.0, 1.0))
    assert(getx(kept.getPos()) == 4.0)
  )")) << log();
  EXPECT_FALSE(run("kept.getPos()"));
  EXPECT_NE(lastError().find(DETACHED), std::string::npos) << lastError();
}

TEST_F(KeptComponents, AHandleKeptPastItsCallReadsAsRemoved) {
  keepFromNode();
  ASSERT_TRUE(run(R"(
    assert(kept_obj.isRemoved())
    assert(kept_obj.getTransform() == null)
    assert(kept_obj.getId() == GameObj().getId())  // id 0
  )")) << log();
  // Only the handle has expired; the entity itself is still in the world.
  EXPECT_TRUE(state->hasEntity(walker));
}

// Components read and dropped within a call do not pile up in the registry.
TEST_F(KeptComponents, ComponentsNobodyKeepsAreNotHeldOn) {
  // Each pass fetches the transform anew and drops it. The walker's x is 1, so the sum reaches
  // exactly 10000 only if all the reads succeed.
  ASSERT_TRUE(run(R"(
    function read(obj) {
      local x = 0.0
      for (local i = 0; i < 10000; i++) x += getx(obj.getTransform().getPos())
      return x == 10000.0 ? 1 : 0
    }
  )"));
  ScriptedBehavior node(global("read"));
  GameObj_Stored obj = get(walker);
  EXPECT_EQ(node.update(obj), 1) << error_bar();
  // Holding on to every component read would leave at least 10000 entries, so a count below 1000
  // shows that dropped ones leave the registry.
  EXPECT_LT(sqbind::guarded_instance_count(), 1000);
}

}  // namespace
