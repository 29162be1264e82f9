/*
 * Pushes one event into a Perception and checks the script table made from it, slot by slot, and
 * the null given for indices outside the list.
 */
#include <gtest/gtest.h>

#include "gen/gameobjWorldState.h"
#include "squirrel/sqbind.h"
#include "squirrel/sqbind_vec4f.h"

namespace {

TEST(PerceptionScript, EventTableHasEverySlotAndBadIndicesGiveNull) {
  SQVM* vm = sqbind::create_vm(1024);
  bind_vec4f(vm);
  Perception p;
  PercEvent e;
  e.pos = make_vec4(1, 2, 3, 1);
  e.type = 4;
  e.time = 30;
  e.imp = 0.5f;
  e.fof = -1.0f;
  e.obj = GameObjId(77);
  p.events.push(e);
  {
    // The inner block releases the script objects before close_vm destroys their VM.
    sqbind::SqObject t = p.getPercEvent(0, vm);
    ASSERT_TRUE(t.isTable());
    EXPECT_EQ(t.getSlot<int>("type"), 4);
    __m128 pos = t.getSlot<__m128>("pos");
    EXPECT_EQ(sign_mask(vcmp_eq(pos, make_vec4(1, 2, 3, 1))), 15);
    EXPECT_EQ(t.getSlot<GameObjId>("obj"), GameObjId(77));
    EXPECT_EQ(t.getSlot<float>("imp"), 0.5f);
    EXPECT_EQ(t.getSlot<float>("fof"), -1.0f);
    // A stored time of 30 reads as 1.5, a factor of 0.05.
    EXPECT_FLOAT_EQ(t.getSlot<float>("time"), 1.5f);
    EXPECT_EQ(t.getSlot<int>("index"), 0);
    EXPECT_EQ(t.size(), 7);
    for (int bad : {-1, 1}) EXPECT_TRUE(p.getPercEvent(bad, vm).isNull()) << bad;
  }
  sqbind::close_vm(vm);
}

}  // namespace
