#include "gen/gameobjScript.h"

#include <gtest/gtest.h>

#include "squirrel/sqbind.h"

namespace {

using namespace sqbind;

class GameObjScript : public ::testing::Test {
 protected:
  SQVM* vm = nullptr;

  void SetUp() override {
    vm = create_vm(1024);
    ClassBinder<GameObj>(vm, "GameObj", nullptr).sqfunc(&GameObj::_cloned, "_cloned");
  }
  void TearDown() override { close_vm(vm); }

  bool run(const char* src) {
    if (!compile_buffer(vm, src, int(strlen(src)), "test")) return false;
    sq_pushroottable(vm);
    bool ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
    sq_poptop(vm);
    return ok;
  }
};

// The clone owns a deep copy with id 0; dropping the script instances leaves the
// native builder alone (the sanitizer builds catch a wrong delete or a leak).
TEST_F(GameObjScript, CloneIsAScriptOwnedDeepCopy) {
  GameObj native;
  native.id = 5;
  native.compTransform = new Transform;
  native.compTransform->scl = 3.0f;
  setGlobal(vm, "g", &native);
  ASSERT_TRUE(run("c <- clone g;"));
  GameObj* copy = getGlobal<GameObj*>(vm, "c");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &native);
  EXPECT_TRUE(copy->scriptOwned);
  EXPECT_EQ(copy->id, 0u);
  ASSERT_NE(copy->compTransform, nullptr);
  EXPECT_NE(copy->compTransform, native.compTransform);
  EXPECT_EQ(copy->compTransform->scl, 3.0f);
  ASSERT_TRUE(run("c = null; g = null;"));
  sq_collectgarbage(vm);
  EXPECT_FALSE(native.scriptOwned);
  EXPECT_EQ(native.compTransform->scl, 3.0f);
}

TEST_F(GameObjScript, CloneOfANonBuilderIsFatal) {
  ASSERT_TRUE(run("class Other {} o <- Other();"));
  sq_settop(vm, 0);
  sq_pushroottable(vm);  // slot 1 stands for the clone ...
  sq_pushstring(vm, "o", -1);
  sq_get(vm, 1);  // ... and slot 2, the source, is an instance of another class
  EXPECT_EXIT(GameObj::_cloned(vm), ::testing::ExitedWithCode(100), "failed ASSERT\\(from\\)");
}

}  // namespace
