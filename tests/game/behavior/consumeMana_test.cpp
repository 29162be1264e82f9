// Mana gathering by a castle of size 4 (pull radius 18, so R2 = 324) holding 1
// of its 100 mana, for the player that get_player_by_faction names.
#include "behavior/behaviorNodes.h"
#include "behaviorWorld.h"
#include "gen/gameobjFuncTable.h"

namespace {

constexpr uint32_t kPlayer = 77;

// Names player 77 for the castle's faction and nobody for others, so the owner check has one id
// that matches.
GameObjId player_of(const char* faction, GameObjWorldState&) {
  return strcmp(faction, "blue") == 0 ? GameObjId(kPlayer) : GameObjId();
}

class ConsumeManaTest : public BehaviorWorld {
 protected:
  ConsumeManaBehavior gather;
  GameObjId castle;

  void SetUp() override {
    BehaviorWorld::SetUp();
    gameobj_func_table.get_player_by_faction = &player_of;
    GameObj* b = new GameObj;
    b->compCastle = new Castle;
    b->compCastle->maxMana = 100;
    b->compStoredMana = new StoredMana;
    b->compStoredMana->amount = 1;
    b->compPerception = new Perception;
    b->compTransform = transform_at(make_vec4(200, 10, 200, 1));
    b->compFaction = new Faction;
    b->compFaction->name = String("blue");
    castle = add(b);
    // Cleared after the castle is added, so that a true value later comes from the update under
    // test.
    state->stateInfo.needManaRecalc = false;
  }
  void TearDown() override {
    gameobj_func_table.get_player_by_faction = nullptr;
    BehaviorWorld::TearDown();
  }

  // Adds mana at an offset from the castle and lets the castle perceive it. The defaults make it
  // gatherable; the later arguments can each break one condition. The offset's w must be 0 to keep
  // the position's w at 1.
  GameObjId mana(__m128 offset, uint32_t owner = kPlayer, const char* faction = "mana", bool moving = true) {
    GameObj* b = new GameObj;
    b->compStoredMana = new StoredMana;
    b->compStoredMana->amount = 5;
    b->compStoredMana->owner = GameObjId(owner);
    b->compFaction = new Faction;
    b->compFaction->name = String(faction);
    b->compTransform = transform_at(make_vec4(200, 10, 200, 1) + offset);
    if (moving) b->compMoving = new Moving;
    GameObjId id = add(b);
    get(castle).getPerception()->events.push(presence(id));
    return id;
  }
  int update() {
    // Looked up anew each time, since adding entities can move the pools.
    GameObj_Stored o = get(castle);
    return gather.update(o);
  }
  __m128 vel(GameObjId id) { return get(id).getMoving()->vel; }
  // All four lanes must equal 0: each sets one bit of the mask, and 1 + 2 + 4 + 8 = 15.
  static bool zero(__m128 v) { return sign_mask(vcmp_eq(v, vzero())) == 15; }
};

TEST_F(ConsumeManaTest, AFullCastleDoesNothing) {
  GameObjId near = mana(make_vec4(1, 0, 0, 0));
  GameObjId far = mana(make_vec4(10, 0, 0, 0));
  get(castle).getStoredMana()->amount = 100;
  EXPECT_EQ(update(), -1);
  EXPECT_TRUE(zero(vel(far)));
  EXPECT_EQ(state->toRemove.num, 0);
  EXPECT_EQ(get(castle).getStoredMana()->amount, 100);
  (void)near;
}

TEST_F(ConsumeManaTest, ManaWithin2UnitsIsAbsorbed) {
  // The squared distance is 1 + 1 = 2, below 2 x 2 = 4; the castle's amount grows from 1 to 1 + 5
  // = 6.
  GameObjId near = mana(make_vec4(1, 0, 1, 0));
  EXPECT_EQ(update(), 0);
  EXPECT_EQ(get(castle).getStoredMana()->amount, 6);
  EXPECT_TRUE(state->stateInfo.needManaRecalc);
  ASSERT_EQ(state->toRemove.num, 1);
  EXPECT_EQ(state->toRemove[0], near);
  EXPECT_TRUE(zero(vel(near)));
}

// d2 = 100: h = 0.7, k = 0.49; V = (-1.9406, 1.25, -13.19925); vel = 0.1225 V.
TEST_F(ConsumeManaTest, ManaInRangeIsPulledAndManaAtTheEdgeIsNot) {
  // Mana on the +x side moves back with x = 0.1225 x -1.9406 = -0.2377, but mostly sideways along
  // z.
  GameObjId pulled = mana(make_vec4(10, 0, 0, 0));
  // 18 squared is exactly 324, the limit itself; the 18.01 of the next one gives 324.36, just past
  // it.
  GameObjId edge = mana(make_vec4(0, 0, -18, 0));
  GameObjId beyond = mana(make_vec4(18.01f, 0, 0, 0));
  EXPECT_EQ(update(), 0);
  __m128 v = vel(pulled);
  EXPECT_NEAR(getx(v), -0.237724f, 1e-5f);
  EXPECT_NEAR(gety(v), 0.153125f, 1e-5f);
  EXPECT_NEAR(getz(v), -1.616908f, 1e-5f);
  EXPECT_TRUE(zero(vel(edge))) << "k = 0 exactly at R2";
  EXPECT_TRUE(zero(vel(beyond)));
  EXPECT_FALSE(state->stateInfo.needManaRecalc);
  EXPECT_EQ(state->toRemove.num, 0);
}

TEST_F(ConsumeManaTest, OnlyFreeManaOfTheCastlesPlayerComes) {
  // Each lies 1 unit away, near enough to be absorbed, and fails one condition: another owner, a
  // faction name in other case, no `Moving` component.
  const GameObjId others[] = {mana(make_vec4(1, 0, 0, 0), kPlayer + 1), mana(make_vec4(1, 0, 0, 0), kPlayer, "Mana"),
                              mana(make_vec4(1, 0, 0, 0), kPlayer, "mana", false)};
  EXPECT_EQ(update(), 0) << "nothing pulled is still an update";
  EXPECT_EQ(get(castle).getStoredMana()->amount, 1);
  EXPECT_EQ(state->toRemove.num, 0);
  (void)others;
}

}  // namespace
