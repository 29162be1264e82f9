// Flocking on a flat 10-unit land: members face +z (identity rotation), move at
// base speed 5 (so the candidate point lies 15 units out) and see each other
// through presence events.
#include <cmath>

#include "behavior/behaviorNodes.h"
#include "behaviorWorld.h"

namespace {

class FlockTest : public BehaviorWorld {
 protected:
  FlockBehavior flock;

  GameObjId member(__m128 pos) {
    GameObj* b = new GameObj;
    b->compActor = new Actor;
    b->compPerception = new Perception;
    b->compSteering = new Steering;
    b->compTransform = transform_at(pos);
    b->compBehavior = new Behavior;
    return add(b);
  }
  GameObjId other(__m128 pos, int moveType = 1) {
    GameObj* b = new GameObj;
    b->compActor = new Actor;
    b->compActor->moveType = moveType;
    b->compTransform = transform_at(pos);
    return add(b);
  }
  void see(GameObjId who, const PercEvent& e) { get(who).getPerception()->events.push(e); }
  void setTarget(GameObjId who, GameObjId target) { get(who).getBehavior()->getData(vm).setSlot("target", target); }
  void setTarget(GameObjId who, const char* expr) {
    sqbind::setGlobal(vm, "data", get(who).getBehavior()->getData(vm));
    ASSERT_TRUE(run(std::string("data.target <- ") + expr + ";"));
  }
  int update(GameObjId who) {
    GameObj_Stored o = get(who);
    return flock.update(o);
  }
  static void expect_near(__m128 v, float x, float y, float z) {
    EXPECT_NEAR(getx(v), x, 1e-4f);
    EXPECT_NEAR(gety(v), y, 1e-4f);
    EXPECT_NEAR(getz(v), z, 1e-4f);
  }
};

TEST_F(FlockTest, ATargetAloneStillSteers) {
  GameObjId m = member(make_vec4(100, 12, 100, 1));
  GameObjId t = other(make_vec4(110, 12, 100, 1));
  setTarget(m, t);
  EXPECT_EQ(update(m), 0);
  // Half the own forward axis (+z) plus the direction to the target (+x).
  float n = std::sqrt(1.25f);
  expect_near(get(m).getActor()->targetDir, 1 / n, 0, 0.5f / n);
  expect_near(get(m).getActor()->targetPos, 100 + 15 / n, 12, 100 + 7.5f / n);
}

// The key the target is read by belongs to its VM: once that VM has closed, a
// world script opened after it still has its targets read.
TEST_F(FlockTest, TargetsAreReadInEveryScriptVm) {
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    if (round) TearDown(), SetUp();
    GameObjId m = member(make_vec4(100, 12, 100, 1));
    setTarget(m, other(make_vec4(110, 12, 100, 1)));
    EXPECT_EQ(update(m), 0);
    EXPECT_GT(getx(get(m).getActor()->targetDir), 0.8f);
  }
}

// Neighbours are those of the state as it is at each update: after a removal,
// and after additions that move every pool.
TEST_F(FlockTest, NeighboursComeFromTheStateAsItIsNow) {
  GameObjId m = member(make_vec4(100, 12, 100, 1));
  GameObjId ahead = other(make_vec4(100, 12, 110, 1));
  see(m, presence(ahead));
  EXPECT_EQ(update(m), 0);
  state->remove(ahead);
  EXPECT_EQ(update(m), -1) << "the neighbour was removed";
  GameObjId east = other(make_vec4(110, 12, 110, 1));
  for (int i = 0; i < 100; i++) other(make_vec4(300, 12, float(300 + i), 1));
  see(m, presence(east));
  EXPECT_EQ(update(m), 0);
  EXPECT_GT(getx(get(m).getActor()->targetDir), 0.3f) << "towards the neighbour's place after the pools moved";
}

TEST_F(FlockTest, NothingSeenAndNoTargetLeavesTheActorAlone) {
  GameObjId m = member(make_vec4(100, 12, 100, 1));
  GameObjId behindOnly = other(make_vec4(100, 12, 90, 1));
  see(m, presence(behindOnly));
  EXPECT_EQ(update(m), -1);
  Actor* a = get(m).getActor();
  expect_near(a->targetPos, 0, 0, 0);
  expect_near(a->targetDir, 0, 0, 0);
  setTarget(m, "null");
  EXPECT_EQ(update(m), -1) << "a null target is id 0: no target";
}

// A neighbour at distance 1 ahead is both followed and, being within the limit
// (3 x obstacleRadius, compared with the squared distance), avoided twice over.
TEST_F(FlockTest, TheNearestNeighbourIsAvoided) {
  GameObjId m = member(make_vec4(100, 12, 100, 1));
  GameObjId near = other(make_vec4(100, 12, 101, 1));
  see(m, presence(near));
  EXPECT_EQ(update(m), 0);
  expect_near(get(m).getActor()->targetDir, 0, 0, -1);
}

// Which events count: one neighbour 10 units ahead, the event changed per case.
TEST_F(FlockTest, OnlyPresenceOfFriendlyMatchingActorsCounts) {
  struct Case {
    const char* name;
    void (*change)(PercEvent&);
    int moveType;
    int expected;
  };
  const Case cases[] = {
      {"a counted neighbour", [](PercEvent&) {}, 1, 0},
      {"another event type", [](PercEvent& e) { e.type = 0x6c6c6f63; }, 1, -1},
      {"a foe", [](PercEvent& e) { e.fof = -0.5f; }, 1, -1},
      {"no object", [](PercEvent& e) { e.obj = GameObjId(); }, 1, -1},
      {"an unknown object", [](PercEvent& e) { e.obj = GameObjId(999999); }, 1, -1},
      {"another move type", [](PercEvent&) {}, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObjId m = member(make_vec4(100, 12, 100, 1));
    GameObjId n = other(make_vec4(100, 12, 110, 1), c.moveType);
    PercEvent e = presence(n);
    c.change(e);
    see(m, e);
    EXPECT_EQ(update(m), c.expected);
  }
}

TEST_F(FlockTest, NeighboursAcrossTheSeamAreAhead) {
  GameObjId m = member(make_vec4(100, 12, 511, 1));
  GameObjId n = other(make_vec4(100, 12, 4, 1));
  see(m, presence(n));
  EXPECT_EQ(update(m), 0);
  expect_near(get(m).getActor()->targetDir, 0, 0, 1);
}

TEST_F(FlockTest, TheTargetPointStaysWithin50AboveTheSurface) {
  struct Case {
    float y, land, depth, expected;
  };
  const Case cases[] = {
      {5, 10, 0, 10},      // under the land
      {100, 10, 0, 60},    // too high
      {30, 10, 0, 30},     // within
      {11, 10, 3, 13},     // under water
      {11, 10, -3, 13},    // under lava: the depth counts as height
      {70, 10, -3, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    setGround(c.land, c.depth);
    GameObjId m = member(make_vec4(100, c.y, 100, 1));
    GameObjId n = other(make_vec4(100, c.y, 110, 1));
    see(m, presence(n));
    ASSERT_EQ(update(m), 0);
    EXPECT_NEAR(gety(get(m).getActor()->targetPos), c.expected, 1e-3f);
  }
}

// A target of the wrong type is the script's error: shown, then ignored.
TEST_F(FlockTest, AWrongTypedTargetIsShownAndIgnored) {
  GameObjId plain = member(make_vec4(100, 12, 100, 1));
  GameObjId wrong = member(make_vec4(300, 12, 100, 1));
  for (GameObjId m : {plain, wrong}) {
    GameObjId n = other(make_vec4(getx(get(m).getTransform()->pos) + 3, 12, 108, 1));
    see(m, presence(n));
  }
  setTarget(wrong, "\"north\"");
  EXPECT_EQ(update(plain), 0);
  EXPECT_EQ(error_bar(), "");
  EXPECT_EQ(update(wrong), 0);
  EXPECT_EQ(error_bar(), "Error in behavior script:\ngetEntityId: invalid argument type");
  __m128 a = get(plain).getActor()->targetDir, b = get(wrong).getActor()->targetDir;
  expect_near(b, getx(a), gety(a), getz(a));
}

}  // namespace
