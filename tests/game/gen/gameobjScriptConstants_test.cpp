/*
 * Binds the constants into a new script VM and reads each back through a one-line script that
 * copies it into a global, so names and values are checked as scripts see them.
 */
#include "gen/gameobjScriptConstants.h"

#include <gtest/gtest.h>

#include <string>

#include "squirrel/sqbind.h"

namespace {

// The values scripts see, as the world scripts rely on them.
TEST(GameObjScriptConstants, ScriptsReadEveryConstant) {
  const std::pair<const char*, int> expected[] = {
      {"MOVE_STATIC", 0}, {"MOVE_SURFACE", 1}, {"MOVE_FLOAT", 2},   {"MOVE_FLY", 3},    {"COLL_PLAYER", 1},
      {"COLL_ACTOR", 2},  {"COLL_MISSILE", 4}, {"COLL_FOLIAGE", 8}, {"COLL_MANA", 16}, {"MARK_OBJ", 1},
      {"MARK_PLACE", 2},  {"MARK_HOUSE", 4},   {"MARK_WATER", 8},   {"MARK_PLACEMENT", 7},
  };
  // The loop below visits the expected rows only, so a constant added to the table without a row
  // here is caught by this size check.
  EXPECT_EQ(std::size(gameobj_script_constants), std::size(expected));
  SQVM* vm = sqbind::create_vm(1024);
  bind_gameobj_script_constants(vm);
  for (auto [name, value] : expected) {
    std::string src = std::string("result <- ") + name + ";";
    ASSERT_TRUE(sqbind::compile_buffer(vm, src.data(), int(src.size()), name));
    sq_pushroottable(vm);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue))) << name;
    sq_poptop(vm);
    EXPECT_EQ(sqbind::getGlobal<int>(vm, "result"), value) << name;
  }
  sqbind::close_vm(vm);
}

}  // namespace
