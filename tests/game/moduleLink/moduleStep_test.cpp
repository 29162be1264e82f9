#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ballCollider.h"
#include "broadPhase.h"
#include "cloneWorldState.h"
#include "ecs/qy_ecsVisit.h"
#include "gen/gameobjFuncTable.h"
#include "moduleBinding.h"
#include "moduleFixture.h"
#include "moduleState.h"
#include "moduleWorld.h"
#include "mtask/multiTask.h"
#include "pcloudRender.h"
#include "terrainSample.h"

namespace {

class TaskSystem : public ::testing::Environment {
 public:
  void SetUp() override { init_multi_task(2); }
  void TearDown() override { close_multi_task(); }
};
const auto* task_system = ::testing::AddGlobalTestEnvironment(new TaskSystem);

int live_leaves() {
  int n = 0;
  for (const BroadPhase::Node& node : broad_phase.nodes) n += node.isLeaf && !node.isFree;
  return n;
}

// A rock as a loaded state holds it: names only, no model or collider yet.
GameObjId add_loaded_rock() {
  GameObj* rock = new GameObj;
  rock->compTransform = new Transform;
  rock->compRigidModel = new RigidModel;
  rock->compRigidModel->modelName = String("rock");
  rock->compRigidCollider = new RigidCollider;
  rock->compRigidCollider->numBalls = 3;
  GameObjId id = cur_state->add(rock).getId();
  delete rock;
  return id;
}

class ModuleStep : public ::testing::Test {
 protected:
  LibraryHandle module = nullptr;
  void SetUp() override {
    module = load_stand_in();
    ASSERT_TRUE(module);
  }
  void TearDown() override {
    gameobj_func_table.release_gameobj_world();
    EXPECT_EQ(live_leaves(), 0) << "no proxy outlives the world";
    gameobj_func_table.close_gameobj();
    EXPECT_EQ(earthsea_pool.num, 0);
    unlink_gameobj();
    free_library(module);
  }
};

TEST_F(ModuleStep, TheFixtureWorldStepsAndReleasesClean) {
  make_flat_world(5.0f);
  fill_fixture_world();
  for (int n = 1; n <= 60; n++) {
    fixture_before_step(n);
    step_world();
  }
  EXPECT_EQ(cur_state->stateInfo.time, 60);
  EXPECT_EQ(gameobj_world->states.num, 2) << "the rotation deletes the oldest state";
  EXPECT_GT(live_leaves(), 30);
  int resting = 0, balls = 0;
  visit_entities<SingleBallCollider, Transform, Moving>(
      *cur_state, [&](GameObjId, SingleBallCollider& b, Transform& t, Moving&) {
        balls++;
        float bottom = gety(t.pos) + gety(b.ball) - getw(b.ball);
        EXPECT_GT(bottom, 5.0f - 0.3f) << "nothing sinks into the land";
        resting += bottom < 5.3f;
      });
  EXPECT_GT(resting, 5);
  EXPECT_EQ(cur_state->stateInfo.unownedMana, 2.0);
}

// A loaded state holds names only: the hook grabs the model, builds the
// collider from the model's cloud and finds the player.
TEST_F(ModuleStep, ALoadedStateGrabsModelsAndCollidersAgainAndFindsThePlayer) {
  PointCloud* cloud = make_placeholder_pcloud();
  PCloudModel* known = pcloud_rigid.addModel("rock", cloud);
  make_flat_world(5.0f);
  GameObjId player = local_player;
  GameObjId id = add_loaded_rock();
  local_player = GameObjId();
  gameobj_func_table.on_GameObjWorldState_loaded(cur_state);
  GameObj_Stored o = cur_state->getGameObj(id);
  EXPECT_EQ(o.getRigidModel()->model, known);
  ASSERT_NE(o.getRigidCollider()->collider, nullptr);
  EXPECT_EQ(o.getRigidCollider()->collider->balls.num, 3);
  EXPECT_EQ(cloud->collider, o.getRigidCollider()->collider);
  EXPECT_EQ(local_player, player);
  gameobj_func_table.release_gameobj_world();
  cloud->collider->delRef();  // the cloud's cached reference
  pcloud_rigid.clear();
  free_pcloud(cloud);
}

// A model keeps its cloud when the cloud is republished empty (a saved world
// carries its generated clouds): the loaded collider then gets no shape, and
// the load goes on.
TEST_F(ModuleStep, ALoadedColliderOfACloudRepublishedEmptyGetsNoShape) {
  PointCloud* cloud = make_placeholder_pcloud();
  PCloudModel* known = pcloud_rigid.addModel("rock", cloud);
  cloud->clone(PointCloud());
  make_flat_world(5.0f);
  GameObjId id = add_loaded_rock();
  gameobj_func_table.on_GameObjWorldState_loaded(cur_state);
  GameObj_Stored o = cur_state->getGameObj(id);
  EXPECT_EQ(o.getRigidModel()->model, known);
  EXPECT_EQ(o.getRigidCollider()->collider, nullptr);
  EXPECT_EQ(cloud->collider, nullptr);
  gameobj_func_table.release_gameobj_world();
  pcloud_rigid.clear();
  free_pcloud(cloud);
}

// What the clone must add once per holder: each proxy's count and each shared collider's.
std::map<const void*, int> holder_counts(GameObjWorldState& s) {
  std::map<const void*, int> counts;
  auto proxy = [&](int id) {
    if (id != -1) counts[&broad_phase.nodes[id]] = broad_phase.getProxyData(id)->refCount;
  };
  visit_entities<PhysBody>(s, [&](GameObjId, PhysBody& b) { proxy(b.proxy); });
  visit_entities<Sensor>(s, [&](GameObjId, Sensor& sn) { proxy(sn.proxy); });
  visit_entities<RigidCollider>(s, [&](GameObjId, RigidCollider& rc) {
    if (rc.collider) counts[rc.collider] = rc.collider->refCount;
  });
  return counts;
}

// The clone copies its pools side by side on the task threads: every holder is
// counted exactly once more, whichever thread copied it, and every component arrives.
TEST_F(ModuleStep, ACloneOnTheTaskThreadsCountsEveryHolderOnce) {
  make_flat_world(5.0f);
  fill_fixture_world();
  step_world();
  std::map<const void*, int> before = holder_counts(*cur_state), expected = before;
  visit_entities<PhysBody>(*cur_state, [&](GameObjId, PhysBody& b) { expected[&broad_phase.nodes[b.proxy]]++; });
  visit_entities<Sensor>(*cur_state, [&](GameObjId, Sensor& sn) { expected[&broad_phase.nodes[sn.proxy]]++; });
  visit_entities<RigidCollider>(*cur_state, [&](GameObjId, RigidCollider& rc) { expected[rc.collider]++; });
  ASSERT_GT(before.size(), 30u);
  GameObjWorldState* clone = clone_state_entities(cur_state);
  EXPECT_EQ(holder_counts(*clone), expected);
  int compared = 0;
  visit_entities<Transform>(*cur_state, [&](GameObjId id, Transform& t) {
    Transform* copy = clone->getGameObj(id).getTransform();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(memcmp(&copy->pos, &t.pos, sizeof t.pos), 0);
    compared++;
  });
  EXPECT_GT(compared, 30);
  delete clone;
  EXPECT_EQ(holder_counts(*cur_state), before) << "the clone's destruction gives every count back";
}

// A new world takes the terrain blocks the last one handed back as they are:
// its generation or load writes every cell (their own tests hand out used blocks).
TEST_F(ModuleStep, TheTerrainBlocksOutliveAWorld) {
  make_flat_world(5.0f);
  fill_fixture_world();  // with a pool of water
  for (int n = 1; n <= 3; n++) step_world();
  gameobj_func_table.release_gameobj_world();
  std::vector<EarthseaData*> kept(earthsea_pool.begin(), earthsea_pool.end());
  ASSERT_EQ(kept.size(), 3u) << "the states' blocks";
  gameobj_func_table.new_gameobj_world();
  EarthseaData* first = cur_state->earthsea.data;
  EXPECT_NE(std::find(kept.begin(), kept.end(), first), kept.end());
  EXPECT_EQ(earthsea_pool.num, 2);
}

// The main thread hands an object over while a step is under way, after the
// step cloned the current state: the step's add/remove still adds it.
TEST_F(ModuleStep, AnObjectHandedOverAfterTheCloneIsAddedByThatStep) {
  make_flat_world(5.0f);
  GameObjWorldState* next = clone_state_entities(cur_state);
  gameobj_func_table.add_new_gameobj(fixture_ball(30, 9, 30, 0.5f));
  EXPECT_EQ(cur_state->toAdd.num, 0) << "the current state goes with the step";
  gameobj_func_table.add_remove_objects(next);
  int balls = 0;
  visit_entities<SingleBallCollider>(*next, [&](GameObjId id, SingleBallCollider&) { balls += id != local_player; });
  EXPECT_EQ(balls, 1);
  delete next;
}

// An object handed over with only a model name (the generator viewer's) is
// drawn: the module takes the model from the registry, as nothing later does.
TEST_F(ModuleStep, AnObjectHandedOverWithAModelNameHoldsThatModel) {
  PointCloud* cloud = make_placeholder_pcloud();
  PCloudModel* known = pcloud_rigid.addModel("tree", cloud);
  make_flat_world(5.0f);
  auto* tree = new GameObj;
  tree->addTransform();
  tree->addRigidModel()->setModel("tree");
  GameObjId id = tree->newId();
  gameobj_func_table.add_new_gameobj(tree);
  gameobj_func_table.add_remove_objects(cur_state);
  ASSERT_TRUE(cur_state->hasEntity(id));
  EXPECT_EQ(cur_state->getGameObj(id).getRigidModel()->model, known);
  gameobj_func_table.release_gameobj_world();
  pcloud_rigid.clear();
  free_pcloud(cloud);
}

// A new world starts the player at height 0; on land at 5 the first step
// places it over the middle and stands it on the land, its position (the
// camera's eye) 1.7 above the ground.
TEST_F(ModuleStep, APlayerUnderTheLandIsLiftedOntoIt) {
  make_flat_world(5.0f);
  GameObj_Stored p = cur_state->getGameObj(local_player);
  ASSERT_LT(gety(p.getTransform()->pos), 5.0f);
  step_world();
  const Transform* t = cur_state->getGameObj(local_player).getTransform();
  const SingleBallCollider* b = cur_state->getGameObj(local_player).getSingleBallCollider();
  EXPECT_NEAR(gety(t->pos) + gety(b->ball) - getw(b->ball), 5.0f, 0.3f);
  EXPECT_NEAR(gety(t->pos), 5.0f + 1.7f, 0.3f) << "the eye stands above the land";
  EXPECT_NEAR(getx(t->pos), 256.0f, 0.5f);
  EXPECT_NEAR(getz(t->pos), 256.0f, 0.5f);
}

// Only a new world's first step places the player; a loaded one keeps its place.
TEST_F(ModuleStep, OnlyANewWorldsFirstStepPlacesThePlayer) {
  make_flat_world(2.0f);
  step_world();
  cur_state->getGameObj(local_player).getTransform()->pos = make_vec4(40, 4, 40, 1);
  step_world();
  EXPECT_NEAR(getx(cur_state->getGameObj(local_player).getTransform()->pos), 40.0f, 0.01f) << "a later step leaves it";
  gameobj_func_table.release_gameobj_world();
  make_flat_world(2.0f);
  cur_state->getGameObj(local_player).getTransform()->pos = make_vec4(70, 3.7f, 70, 1);
  gameobj_func_table.on_GameObjWorldState_loaded(cur_state);
  step_world();
  EXPECT_NEAR(getx(cur_state->getGameObj(local_player).getTransform()->pos), 70.0f, 0.01f) << "loaded: not moved";
}

TEST_F(ModuleStep, ThePlayerWalksOnTheLandFromItsInput) {
  make_flat_world(3.0f);
  step_world();  // places the new world's player
  GameObj_Stored player = cur_state->getGameObj(local_player);
  player.getTransform()->pos = make_vec4(100, 3, 100, 1);
  PlayerInput* in = player.getPlayerInput();
  in->moveZ = 1;
  for (int n = 0; n < 20; n++) step_world();
  __m128 p = cur_state->getGameObj(local_player).getTransform()->pos;
  EXPECT_NEAR(getz(p), 108.0f, 0.5f) << "walking forward at 8 units a second";
  EXPECT_NEAR(getx(p), 100.0f, 1e-3f);
  EXPECT_NEAR(gety(p), 3.0f + 1.7f, 0.3f) << "held up by the land, the eye above it";
  PlayerInput* now = cur_state->getGameObj(local_player).getPlayerInput();
  now->moveZ = 0;
  now->yaw = 1.5707964f;  // a quarter turn: forward is +x
  now->moveZ = 1;
  for (int n = 0; n < 10; n++) step_world();
  p = cur_state->getGameObj(local_player).getTransform()->pos;
  EXPECT_GT(getx(p), 103.0f) << "turned towards +x";
}

// Up (Space) and down (C) move the player at its speed; with neither it hovers.
// Going down it stops on the land, or on the water over it. A climb stops with
// the eye 32 over the land below; above that (the land fell away under it) the
// player sinks back at its speed. Each case starts with the ball's lowest point
// at `start` over land at 3.
TEST_F(ModuleStep, ThePlayerFliesUpAndDownToTheLandOrTheWatersSurface) {
  struct Case {
    const char* what;
    float water;  // depth over the land
    float moveY;
    bool turbo;
    int steps;
    float start, bottom;  // where the ball's lowest point starts and ends
  } cases[] = {{"up climbs 8 a second", 0, 1, false, 10, 10, 14},
               {"faster climbs 2.5 times as fast", 0, 1, true, 10, 10, 20},
               {"no input hovers", 0, 0, false, 10, 10, 10},
               {"a hover over water stays", 2, 0, false, 10, 10, 10},
               {"down sinks 8 a second", 0, -1, false, 10, 10, 6},
               {"down stops on the land", 0, -1, false, 20, 10, 3},
               {"down stops on the water's surface", 2, -1, false, 20, 10, 5},
               {"up stops with the eye 32 over the land", 0, 1, true, 40, 10, 35 - 1.7f},
               {"over the ceiling it sinks back 8 a second", 0, 0, false, 10, 50, 46},
               {"over the ceiling, up held faster: sinks 2.5 times as fast", 0, 1, true, 10, 50, 40}};
  for (const Case& c : cases) {
    make_flat_world(3.0f);  // the last case's world goes
    EarthseaData* block = cur_state->earthsea.data;
    for (int i = 0; i < HMAP_CELLS; i++) block->water[i].setDepth(int(c.water * 8192));
    step_world();  // places the new world's player
    GameObj_Stored player = cur_state->getGameObj(local_player);
    player.getTransform()->pos = make_vec4(100, c.start + 1.7f, 100, 1);
    player.getPlayerInput()->moveY = c.moveY;
    player.getPlayerInput()->turbo = c.turbo;
    for (int n = 0; n < c.steps; n++) step_world();
    __m128 p = cur_state->getGameObj(local_player).getTransform()->pos;
    EXPECT_NEAR(gety(p) - 1.7f, c.bottom, 0.05f) << c.what;
    EXPECT_NEAR(getx(p), 100.0f, 1e-3f) << c.what;
  }
}

GameObjId add_actor(int moveType, __m128 pos, __m128 target, float gravity) {
  GameObj* a = new GameObj;
  a->compTransform = new Transform;
  a->compTransform->pos = pos;
  a->compMoving = new Moving;
  a->compMoving->gravityScale = gravity;
  a->compActor = new Actor;
  a->compActor->moveType = moveType;
  a->compActor->moveToPos(target);
  GameObjId id = cur_state->add(a).getId();
  delete a;
  return id;
}

// Three seconds of an actor heading for its goal on land at 2: speed 5 after a
// quarter second's acceleration at 20, no step past the goal.
TEST_F(ModuleStep, ActorsHeadForTheirGoals) {
  struct Case {
    const char* what;
    int moveType;
    __m128 pos, target;
    float gravity;
    __m128 expected;
    float tolerance;
    bool reached;
  } cases[] = {
      {"a walker on its way", 1, make_vec4(100, 2, 100, 1), make_vec4(140, 2, 100, 1), 0,
       make_vec4(100 + 15 - 0.625f, 2, 100, 1), 0.3f, false},
      {"a walker stops at its goal", 1, make_vec4(100, 2, 100, 1), make_vec4(100, 2, 110, 1), 0,
       make_vec4(100, 2, 110, 1), 0.15f, true},
      {"the short way across the edge", 1, make_vec4(508, 2, 50, 1), make_vec4(6, 2, 50, 1), 0,
       make_vec4(6, 2, 50, 1), 0.15f, true},
      {"a static actor stays", 0, make_vec4(100, 2, 100, 1), make_vec4(140, 2, 100, 1), 0,
       make_vec4(100, 2, 100, 1), 1e-4f, false},
      {"a flier climbs to its goal's height against gravity", 3, make_vec4(100, 10, 100, 1), make_vec4(100, 20, 100, 1),
       1, make_vec4(100, 20, 100, 1), 0.6f, true},
      {"a floater keeps its height over the land", 2, make_vec4(100, 9, 100, 1), make_vec4(100, 9, 100, 1), 1,
       make_vec4(100, 3, 100, 1), 0.6f, true},
  };
  for (const Case& c : cases) {
    make_flat_world(2.0f);
    GameObjId id = add_actor(c.moveType, c.pos, c.target, c.gravity);
    for (int n = 0; n < 60; n++) step_world();
    GameObj_Stored o = cur_state->getGameObj(id);
    __m128 p = o.getTransform()->pos;
    EXPECT_NEAR(getx(p), getx(c.expected), c.tolerance) << c.what;
    EXPECT_NEAR(gety(p), gety(c.expected), c.tolerance) << c.what;
    EXPECT_NEAR(getz(p), getz(c.expected), c.tolerance) << c.what;
    EXPECT_EQ(o.getActor()->reachedTarget, c.reached) << c.what;
    gameobj_func_table.release_gameobj_world();
  }
}

// A walker turns to face its way; once there, the direction its goal asks for.
TEST_F(ModuleStep, AnActorFacesItsWayThenTheGoalsDirection) {
  make_flat_world(2.0f);
  GameObjId id = add_actor(1, make_vec4(100, 2, 100, 1), make_vec4(120, 2, 100, 1), 0);
  step_world();
  Matrix44 tm = cur_state->getGameObj(id).getTransform()->computeTM();
  EXPECT_NEAR(getx(tm[2]), sinf(1.0f), 1e-3f) << "a turn speed of 20 turns at most a radian a step";
  step_world();
  tm = cur_state->getGameObj(id).getTransform()->computeTM();
  EXPECT_GT(getx(tm[2]), 0.99f) << "forward is +x";
  cur_state->getGameObj(id).getActor()->moveToPosDir(make_vec4(100, 2, 100, 1), make_vec4(0, 0, -3, 0));
  for (int n = 0; n < 100; n++) step_world();
  tm = cur_state->getGameObj(id).getTransform()->computeTM();
  EXPECT_LT(getz(tm[2]), -0.99f) << "back at the goal, facing -z as asked";
}

GameObjId add_ball(float x, float z) {
  GameObj* b = fixture_ball(x, 2, z, 0.5f);
  b->compPhysBody->invMass = 0;
  GameObjId id = cur_state->add(b).getId();
  delete b;
  return id;
}

TEST_F(ModuleStep, PerceptionKeepsThePresenceOfNearObjectsAcrossTheSeam) {
  make_flat_world(0.0f);
  GameObj* eye = new GameObj;
  eye->compTransform = new Transform;
  eye->compTransform->pos = make_vec4(510, 2, 200, 1);
  eye->compPerception = new Perception;
  GameObjId eyeId = cur_state->add(eye).getId();
  delete eye;
  GameObjId near = add_ball(3, 200), far = add_ball(300, 200);
  for (int i = 0; i < 40; i++) add_ball(505 + float(i % 8), 190 + float(i / 8) * 2);  // a crowd beside it
  step_world();
  Perception* p = cur_state->getGameObj(eyeId).getPerception();
  EXPECT_EQ(p->events.num, 32) << "at most 32 held";
  int pres;
  memcpy(&pres, "pres", 4);  // the behaviours' reading: the characters in memory order
  EXPECT_GE(p->findPercEvent(pres, near, 0), 0) << "found just past x = 0";
  EXPECT_LT(p->findPercEvent(pres, far, 0), 0);
  for (int i = 1; i < p->events.num; i++) EXPECT_LT(p->events[i - 1].obj.id, p->events[i].obj.id) << "in id order";
}

// The child's digest lines, from the file it writes them to.
std::string run_child(const char* threads) {
  // Named by this process too: test runs from two checkouts at once share the temporary folder.
  std::string path = testing::TempDir() + "module_step_digests_" + std::to_string(getpid()) + "_" + threads + ".txt";
  std::string cmd = std::string("QY_TASK_THREADS=") + threads + " " + MODULE_STEP_CHILD + " " + path + " >/dev/null 2>&1";
  EXPECT_EQ(system(cmd.c_str()), 0) << threads;
  std::ifstream in(path);
  std::stringstream out;
  out << in.rdbuf();
  std::remove(path.c_str());
  return out.str();
}

TEST(ModuleDeterminism, OneAndEightTaskThreadsGiveTheSameWorldEveryStep) {
  std::string serial = run_child("1"), parallel = run_child("8");
  EXPECT_EQ(std::count(serial.begin(), serial.end(), '\n'), 200);
  EXPECT_EQ(serial, parallel);
}

}  // namespace
