#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "broadPhase.h"
#include "gameobjEvent.h"
#include "proximityQuery.h"
#include "squirrel/sqbind.h"
#include "worldScriptVm.h"

namespace {

// A world VM holding one table, with the table's references in the VM counted.
class EventVm : public ::testing::Test {
 protected:
  SQVM* vm = nullptr;
  sqbind::SqObject table;

  void SetUp() override {
    vm = sqbind::create_vm(1024);
    set_world_script_vm(vm);
    sq_newtable(vm);
    table = sqbind::SqObject(vm, -1);
    sq_poptop(vm);
  }
  void TearDown() override {
    table = sqbind::SqObject();
    set_world_script_vm(nullptr);
    sqbind::close_vm(vm);
  }
  SQUnsignedInteger held() { return sq_getrefcount(vm, &table.obj); }
};

TEST_F(EventVm, EachTypeReleasesOnlyWhatItHolds) {
  SQUnsignedInteger before = held();
  GameObjEvent* script = new GameObjEvent(table);
  EXPECT_EQ(script->type, GameObjEvent::SCRIPT_VALUE);
  EXPECT_EQ(held(), before + 1) << "a script value is held by the event";
  delete script;
  EXPECT_EQ(held(), before) << "type 0 releases its reference";

  // Types 2 and 3 carry a plain value: even over a live script value left in the
  // union, destruction releases nothing.
  for (uint32_t plain : {2u, 3u}) {
    GameObjEvent* e = new GameObjEvent(table);
    e->type = plain;
    delete e;
    EXPECT_EQ(held(), before + 1) << "type " << plain;
    sq_release(vm, &table.obj);
    EXPECT_EQ(held(), before);
  }

  char text[] = "fire";
  GameObjEvent* name = new GameObjEvent(text);
  text[0] = 'h';
  EXPECT_EQ(name->type, GameObjEvent::NAME);
  EXPECT_STREQ(name->name.ptr(), "fire") << "type 1 keeps its own copy";
  delete name;  // the copy is freed (the leak checker's to see)
  GameObjEvent value(4, 0x12345678u);
  EXPECT_EQ(value.value, 0x12345678u);
}

TEST(EventWithoutVm, AScriptValueOutlivingItsVmReleasesNothing) {
  SQVM* vm = sqbind::create_vm(1024);
  sq_newtable(vm);
  sqbind::SqObject t(vm, -1);
  GameObjEvent* e = new GameObjEvent(t);
  t = sqbind::SqObject();
  sqbind::close_vm(vm);  // never the world VM, so none is set when the event dies
  delete e;
}

class Proximity : public ::testing::Test {
 protected:
  // The tree is built on tasks this thread runs (the executable's environment starts them).
  void SetUp() override { broad_phase.clear(); }
  void TearDown() override { broad_phase.clear(); }
  std::vector<uint32_t> found(__m128 box, int stopAfter = 1 << 30) {
    std::vector<uint32_t> ids;
    proximity_query(box, [&](GameObjId id) {
      ids.push_back(id.id);
      return int(ids.size()) < stopAfter;
    });
    return ids;
  }
};

TEST_F(Proximity, FindsAcrossTheSeamAndStopsAtAFalseAnswer) {
  broad_phase.addProxy(make_vec4(1, 10, 2, 11), {GameObjId(11), 0, 1});      // just past x = 0
  broad_phase.addProxy(make_vec4(509, 10, 510, 11), {GameObjId(12), 0, 1});  // just before x = 512
  broad_phase.addProxy(make_vec4(200, 10, 201, 11), {GameObjId(13), 0, 1});  // far away
  broad_phase.updatePairs([](int, int) {});
  std::vector<uint32_t> ids = found(make_vec4(508, 9, 515, 12));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<uint32_t>{11, 12}));
  EXPECT_EQ(found(make_vec4(-1, 9, 3, 12)), (std::vector<uint32_t>{11}));
  EXPECT_EQ(found(make_vec4(508, 9, 515, 12), 1).size(), 1u) << "false ends the query";
  EXPECT_TRUE(found(make_vec4(300, 9, 310, 12)).empty());
}

}  // namespace
