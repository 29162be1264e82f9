// Script values held by components live in the world-script VM and are shared,
// not copied, by every state's copy of a component; the Behavior component's
// data table is the exception, copied through the script's "deepcopy".
#include "gen/gameobjWorldState.h"
#include "worldScriptFixture.h"

namespace {

class ScriptSlotTest : public WorldScriptTest {
 protected:
  // A builder whose listener is bound to the instance `root.<name>`.
  GameObj* listener_of(const char* name) {
    GameObj* b = new GameObj;
    b->compEventListener = new EventListener;
    sqbind::SqObject inst = global(name);
    b->compEventListener->setInst(inst, vm);
    return b;
  }
};

TEST_F(ScriptSlotTest, AClonedStateSharesTheInstanceAndEveryReferenceIsReturned) {
  ASSERT_TRUE(run("class L { hp = 1; function onDeath(x) {} function onCustom(x) {} } inst <- L();"));
  sqbind::SqObject inst = global("inst");
  int before = refs(inst);
  GameObj* b = listener_of("inst");
  auto* older = new GameObjWorldState(nullptr);
  GameObjId id = older->add(b).getId();
  delete b;
  auto* newer = new GameObjWorldState(*older);
  EXPECT_GT(refs(inst), before);
  newer->getGameObj(id).getEventListener()->getInst(vm).setExisting("hp", 7);
  EXPECT_EQ(older->getGameObj(id).getEventListener()->getInst(vm).getSlot<int>("hp"), 7);
  delete older;
  delete newer;
  EXPECT_EQ(refs(inst), before) << "the instance and its hooks are released by the last copy";
  sqbind::SqObject onDeath = sqbind::getSlot<sqbind::SqObject>(vm, global("L"), "onDeath");
  EXPECT_EQ(refs(onDeath), 1) << "only the lookup above holds the hook";
}

TEST_F(ScriptSlotTest, ANewBehaviorHoldsEmptyTimersAndCountdowns) {
  Behavior b;
  sqbind::SqObject data = b.getData(vm);
  ASSERT_TRUE(data.isTable());
  EXPECT_EQ(data.size(), 2);
  for (const char* name : {"timers", "countdowns"}) {
    sqbind::SqObject t = data.getSlot<sqbind::SqObject>(name);
    EXPECT_TRUE(t.isTable()) << name;
    EXPECT_EQ(t.size(), 0) << name;
  }
  EXPECT_EQ(b.getBehavior(), nullptr);
}

TEST_F(ScriptSlotTest, ACopiedBehaviorHasItsOwnDataFromDeepcopy) {
  ASSERT_TRUE(run("function deepcopy(t) { local c = clone t; c.copied <- true; return c; }"));
  Behavior a;
  a.getData(vm).setSlot("x", 3);
  int before = refs(a.getData(vm));
  {
    Behavior b(a);
    sqbind::SqObject copy = b.getData(vm);
    EXPECT_NE(copy.obj._unVal.pTable, a.getData(vm).obj._unVal.pTable);
    EXPECT_EQ(copy.getSlot<int>("x"), 3);
    EXPECT_TRUE(copy.has("copied"));
    EXPECT_FALSE(a.getData(vm).has("copied"));
  }
  EXPECT_EQ(refs(a.getData(vm)), before);
}

// Without a working "deepcopy" the copy shares the table, and says so.
TEST_F(ScriptSlotTest, AFailingDeepcopyIsLoggedAndSharesTheTable) {
  const char* scripts[] = {"", "function deepcopy(t) { throw \"no copies today\"; }",
                           "function deepcopy(t) { return t.nope; }"};
  for (const char* src : scripts) {
    SCOPED_TRACE(src);
    ASSERT_TRUE(run(src));
    Behavior a;
    int before = refs(a.getData(vm));
    {
      Behavior b(a);
      EXPECT_EQ(b.getData(vm).obj._unVal.pTable, a.getData(vm).obj._unVal.pTable);
      EXPECT_EQ(refs(a.getData(vm)), before + 1);
    }
    EXPECT_EQ(refs(a.getData(vm)), before);
    EXPECT_NE(log().find("Error in deepcopy of behavior data: SqFunc<> call failed"), std::string::npos) << log();
  }
}

// A world whose script VM closed holds no references: components are only reset.
TEST(ScriptSlotNoVm, SlotsWithoutAVmAreEmptyAndCopyFreely) {
  ASSERT_EQ(get_world_script_vm(), nullptr);
  Behavior a;
  EXPECT_TRUE(sq_isnull(a.data));
  Behavior b(a);
  EXPECT_TRUE(sq_isnull(b.data));
}

}  // namespace
