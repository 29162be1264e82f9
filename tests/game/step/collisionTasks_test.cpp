/*
 * Runs the collision tasks on small hand-built worlds and checks pushes, velocities, contact
 * lists, boxes and flags. ResolveCollisionsTask turns touching contacts into movement;
 * DetectCollisionsTask passes boxes to the module, drops contacts whose boxes have parted and
 * refreshes the rest. The module's side is played by hooks in gameobj_func_table that write to a
 * shared record, so a test sets up objects and contacts, runs a task, then reads both the world
 * and the record. Coordinates wrap around a map 512 units wide, which several cases rely on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "ballCollider.h"
#include "broadPhase.h"
#include "stepFixture.h"

namespace {

class Collisions : public StepWorld {
 protected:
  void SetUp() override {
    StepWorld::SetUp();
    GameObjFuncTable& f = gameobj_func_table;
    // The table holds plain function pointers, so the lambdas capture nothing and report through
    // the global recorded.
    f.update_world_contacts = [](PhysBody*, SingleBallCollider*, Transform*) { recorded->worldContactCalls++; };
    f.update_contact = [](CollisionPairs::Contact* c) { recorded->contactCalls.push_back(c); };
  }
  // A touching contact between two objects, listed in both bodies.
  int touch(GameObjId a, GameObjId b, __m128 p0, __m128 p1) {
    CollisionPairs& cp = state().collisionPairs;
    // Contacts are referred to by index, and the bodies' lists store that same index.
    int i = cp.addContact();
    CollisionPairs::Contact& c = cp.contacts[i];
    c.obj0 = a;
    c.obj1 = b;
    c.p0 = p0;
    c.p1 = p1;
    c.kind = 0;
    c.flags = CollisionPairs::CONTACT_TOUCHING;
    // An object without a body gets no list entry, which lets a test build a contact with a
    // bodiless object.
    for (GameObjId id : {a, b})
      if (PhysBody* body = state().getGameObj(id).getPhysBody()) body->contacts.push(i);
    return i;
  }
  __m128 pos(GameObjId id) { return state().getGameObj(id).getTransform()->pos; }
  __m128 vel(GameObjId id) { return state().getGameObj(id).getMoving()->vel; }
};

// A record laid out as the module writes it: two points, then two 32-bit words, the
// state in the second.
WorldContact module_record(__m128 p0, __m128 p1, uint32_t state) {
  WorldContact w;
  w.p0 = p0;
  w.p1 = p1;
  const uint32_t words[2] = {0, state};
  // Writes by byte offset, right after the two points, so the record does not depend on how the
  // struct names its fields.
  std::memcpy(reinterpret_cast<char*>(&w) + 2 * sizeof(__m128), words, sizeof(words));
  return w;
}

void expect_vec(__m128 got, __m128 want, const char* what) {
  // The fourth lane is not compared; positions and velocities are checked in x, y and z only.
  for (int lane = 0; lane < 3; lane++) EXPECT_FLOAT_EQ(got[lane], want[lane]) << what << " lane " << lane;
}

TEST_F(Collisions, PushesShareTheOffsetByInverseMassAcrossTheSeam) {
  // The offset is first taken the short way round the map, then split by inverse mass: the first
  // body moves along it and the second against it. An offset of 511 becomes -1. In the last row
  // -300 becomes 212, of which the first body takes 3/4, 159, and the second 1/4, -53. An inverse
  // mass of 0 means the body does not move.
  const struct {
    __m128 offset;  // p1 - p0
    float invA, invB;
    __m128 moveA, moveB;
  } cases[] = {
      {make_vec4(511, 0, 0, 0), 1, 0, make_vec4(-1, 0, 0, 0), make_vec4(0, 0, 0, 0)},
      {make_vec4(0, 0, 2, 0), 1, 1, make_vec4(0, 0, 1, 0), make_vec4(0, 0, -1, 0)},
      {make_vec4(0, 0, 2, 0), 0, 1, make_vec4(0, 0, 0, 0), make_vec4(0, 0, -2, 0)},  // the whole offset
      {make_vec4(-300, 1, 0, 0), 3, 1, make_vec4(159, 0.75f, 0, 0), make_vec4(-53, -0.25f, 0, 0)},
  };
  for (auto& c : cases) {
    // Starting at 100 keeps the results between 0 and 512 (259 and 47 in the last row), so the
    // plain subtraction below gives the true move.
    __m128 start = make_vec4(100, 5, 100, 1);
    GameObjId a = add(body(start, c.invA)), b = add(body(start, c.invB));
    touch(a, b, make_vec4(1, 1, 1, 1), make_vec4(1, 1, 1, 1) + c.offset);
    run_task<ResolveCollisionsTask>();
    expect_vec(pos(a) - start, c.moveA, "first");
    expect_vec(pos(b) - start, c.moveB, "second");
    // Objects and contacts are removed so that the next row is resolved on its own.
    new_state->remove(a);
    new_state->remove(b);
    state().collisionPairs.contacts.clear();
  }
}

TEST_F(Collisions, ApproachingVelocityIsRemovedAlongTheNormal) {
  GameObj* ga = body(make_vec4(10, 0, 10, 1), 1);
  ga->compMoving = new Moving;
  ga->compMoving->vel = make_vec4(2, 3, 0, 0);
  GameObj* gb = body(make_vec4(11, 0, 10, 1), 1);
  gb->compMoving = new Moving;
  GameObjId a = add(ga), b = add(gb);
  int i = touch(a, b, make_vec4(11, 0, 10, 1), make_vec4(10, 0, 10, 1));  // pushes a towards -x
  run_task<ResolveCollisionsTask>();
  // The push runs along x, where the bodies close at speed 2. With equal masses each takes half of
  // that change, so a drops from 2 to 1 and b rises from 0 to 1; the y speed of 3 lies across the
  // normal and stays.
  expect_vec(vel(a), make_vec4(1, 3, 0, 0), "a keeps its sliding part");
  expect_vec(vel(b), make_vec4(1, 0, 0, 0), "b takes the approaching part");
  EXPECT_EQ(state().collisionPairs.contacts[i].flags & CollisionPairs::CONTACT_MOVED, 0u) << "cleared afterwards";
  // Both bodies list this contact and both moved, yet it is refreshed once, because the mark is
  // kept on the contact and not per body.
  ASSERT_EQ(rec.contactCalls.size(), 1u) << "the marked contact refreshed once";
  EXPECT_EQ(rec.contactCalls[0], &state().collisionPairs.contacts[i]);
}

TEST_F(Collisions, WorldContactsPushAndStopTheFall) {
  GameObj* g = body(make_vec4(10, 0, 10, 1), 1);
  g->compMoving = new Moving;
  g->compMoving->vel = make_vec4(1, -4, 0, 0);
  g->compSingleBallCollider = new SingleBallCollider;
  GameObjId id = add(g);
  PhysBody* b = state().getGameObj(id).getPhysBody();
  b->worldContacts[0] = module_record(make_vec4(10, -1, 10, 1), make_vec4(10, 0, 10, 1), 1);  // land: up by 1
  b->worldContacts[1] = module_record(make_vec4(0, 0, 0, 1), make_vec4(0, 3, 0, 1), 1);      // water, not pushed
  b->worldContacts[2] = module_record(make_vec4(0, 0, 0, 1), make_vec4(0, 5, 0, 1), 2);      // lava, not touching now
  // With this off, the water slot is skipped although its state says touching.
  b->setWaterPushed(false);
  run_task<ResolveCollisionsTask>();
  expect_vec(pos(id), make_vec4(10, 1, 10, 1), "the land push alone");
  // The land pushes straight up, so the downward speed of 4 is removed while the x speed of 1 is
  // kept.
  expect_vec(vel(id), make_vec4(1, 0, 0, 0), "falling stopped");
  EXPECT_EQ(rec.worldContactCalls, 1);
}

TEST_F(Collisions, ABodyTouchingNothingIsLeftAlone) {
  GameObj* ga = body(make_vec4(10, 0, 10, 1), 1);
  ga->compSingleBallCollider = new SingleBallCollider;
  GameObjId a = add(ga), b = add(body(make_vec4(10, 0, 10, 1), 1));
  int i = touch(a, b, make_vec4(0, 0, 0, 1), make_vec4(3, 0, 0, 1));
  // The points lie 3 apart, but without the touching flag the offset must not be used.
  state().collisionPairs.contacts[i].flags = 0;
  run_task<ResolveCollisionsTask>();
  expect_vec(pos(a), make_vec4(10, 0, 10, 1), "unmoved");
  EXPECT_EQ(state().collisionPairs.contacts[i].flags, 0u);
  EXPECT_EQ(rec.worldContactCalls, 0);
  EXPECT_TRUE(rec.contactCalls.empty());
}

TEST_F(Collisions, AContactWithAGoneOrBodilessObjectIsSkipped) {
  GameObj* noBody = new GameObj;
  noBody->compTransform = new Transform;
  GameObjId a = add(body(make_vec4(10, 0, 10, 1), 1)), gone = add(body(make_vec4(10, 0, 10, 1), 1));
  GameObjId plain = add(noBody);
  touch(a, gone, make_vec4(0, 0, 0, 1), make_vec4(3, 0, 0, 1));
  touch(a, plain, make_vec4(0, 0, 0, 1), make_vec4(0, 0, 3, 1));
  // Removed only after touch() has looked it up, so the contact is left with an id that no longer
  // leads to an object.
  new_state->remove(gone);
  run_task<ResolveCollisionsTask>();
  expect_vec(pos(a), make_vec4(10, 0, 10, 1), "no push from either");
  run_task<DetectCollisionsTask>();
  EXPECT_TRUE(rec.contactCalls.empty()) << "the narrow phase skips them too";
}

// Adds a box hook to the collision setup. It records each kind and box in call order and gives an
// object its broad-phase proxy the first time it is seen.
class Detection : public Collisions {
 protected:
  void SetUp() override {
    Collisions::SetUp();
    gameobj_func_table.update_coll_box = [](GameObj_Stored& obj, int kind, __m128 box, int* proxy, Transform*) {
      recorded->boxKinds.push_back(kind);
      recorded->boxes.push_back(box);
      // A proxy index of -1 means none yet. The new index is stored through the pointer, so a
      // later call for the same box does not add a second proxy.
      if (*proxy == -1) *proxy = broad_phase.addProxy(box, CollProxyData{obj.getId(), uint16_t(kind), 1});
    };
  }
};

TEST_F(Detection, BoxesByKindInPassOrder) {
  GameObj* ball = body(make_vec4(10, 0, 20, 1), 1);
  ball->compTransform->scl = 2;
  ball->compSingleBallCollider = new SingleBallCollider;
  // Scaled by 2, the ball's centre moves to (12, 20) in x and z and its radius becomes 1, which
  // gives the box 11, 19, 13, 21.
  ball->compSingleBallCollider->ball = make_vec4(1, 0, 0, 0.5f);
  add(ball);
  GameObj* sensor = new GameObj;
  sensor->compTransform = new Transform;
  sensor->compTransform->pos = make_vec4(5, 0, 6, 1);
  sensor->compTransform->scl = 2;
  sensor->compSensor = new Sensor;
  // The radius is scaled as well: 1.5 times 2 is 3, so the box around (5, 6) is 2, 3, 8, 9.
  sensor->compSensor->radius = 1.5f;
  add(sensor);
  for (bool spawned : {false, true}) {
    GameObj* house = new GameObj;
    house->compPhysBody = new PhysBody;
    house->compBuilding = new Building;
    // The footprint is shifted by the two spawn parameters, x by 100 and z by 200, which gives 99,
    // 198, 101, 202.
    house->compBuilding->footprint = make_vec4(-1, -2, 1, 2);
    house->compBuilding->spawnParam0 = 100;
    house->compBuilding->spawnParam2 = 200;
    house->compBuilding->spawned = spawned;
    add(house);
  }
  GameObj* rigid = body(make_vec4(3, 0, 4, 1), 1);
  rigid->compRigidCollider = new RigidCollider;
  rigid->compRigidCollider->collider = new BallCollider;
  rigid->compRigidCollider->collider->balls.push(make_vec4(0, 0, 0, 1));
  add(rigid);
  GameObj* bare = body(make_vec4(3, 0, 4, 1), 1);
  bare->compRigidCollider = new RigidCollider;  // no collider yet: no box
  add(bare);
  run_task<DetectCollisionsTask>();
  // Boxes come out in the order of the passes and not in the order the objects were added: rigid
  // colliders, balls, buildings, then sensors. Each box is min x, min z, max x, max z.
  EXPECT_EQ(rec.boxKinds, (std::vector<int>{1, 0, 3, 2})) << "an unspawned building gets no box";
  ASSERT_EQ(rec.boxes.size(), 4u);
  const __m128 want[] = {make_vec4(2, 3, 4, 5), make_vec4(11, 19, 13, 21), make_vec4(99, 198, 101, 202),
                         make_vec4(2, 3, 8, 9)};
  for (int i = 0; i < 4; i++)
    for (int lane = 0; lane < 4; lane++) EXPECT_FLOAT_EQ(rec.boxes[i][lane], want[i][lane]) << i;
}

TEST_F(Detection, PartedPairsAreDroppedAndOverlappingOnesKept) {
  // Without the hook, the proxies placed by hand below keep their boxes through the task.
  gameobj_func_table.update_coll_box = nullptr;
  GameObjId a = add(body(make_vec4(0, 0, 0, 1), 1)), b = add(body(make_vec4(0, 0, 0, 1), 1));
  GameObjId c = add(body(make_vec4(0, 0, 0, 1), 1));
  int pa = broad_phase.addProxy(make_vec4(0, 0, 2, 2), {a, 0, 1});
  // Shifted by 512, the x range 511 to 513 is -1 to 1, which overlaps the 0 to 2 of the first box.
  int pb = broad_phase.addProxy(make_vec4(511, 1, 513, 3), {b, 0, 1});  // across the seam
  int pc = broad_phase.addProxy(make_vec4(100, 100, 101, 101), {c, 0, 1});
  int keep = touch(a, b, vzero(), vzero());
  int drop = touch(a, c, vzero(), vzero());
  CollisionPairs& cp = state().collisionPairs;
  // Overlap of the boxes alone decides whether a contact is kept, so it survives without the
  // touching flag.
  cp.contacts[keep].flags = 0;  // overlapping boxes, not touching
  cp.contacts[keep].proxy0 = pa;
  cp.contacts[keep].proxy1 = pb;
  cp.contacts[drop].proxy0 = pa;
  cp.contacts[drop].proxy1 = pc;
  run_task<DetectCollisionsTask>();
  EXPECT_EQ(cp.contacts[keep].flags & CollisionPairs::CONTACT_FREE, 0u);
  EXPECT_EQ(cp.contacts[drop].flags & CollisionPairs::CONTACT_FREE, 1u);
  EXPECT_EQ(state().getGameObj(a).getPhysBody()->contacts.num, 1);
  // A dropped contact leaves the lists of both bodies: a goes from two entries to one, c from one
  // to none.
  EXPECT_EQ(state().getGameObj(c).getPhysBody()->contacts.num, 0);
  ASSERT_EQ(rec.contactCalls.size(), 1u);
  EXPECT_EQ(rec.contactCalls[0], &cp.contacts[keep]);
}

TEST_F(Detection, NewPairsReachTheModuleAndBitsShift) {
  // A static local can be used in a lambda without a capture, which the plain function pointer in
  // the table requires.
  static std::vector<std::pair<int, int>>* pairs;
  std::vector<std::pair<int, int>> seen;
  pairs = &seen;
  gameobj_func_table.add_broad_phase_pair = [](int a, int b) { pairs->push_back({a, b}); };
  gameobj_func_table.update_contact = [](CollisionPairs::Contact* c) { c->flags |= CollisionPairs::CONTACT_TOUCHING; };
  GameObj* ga = body(make_vec4(10, 0, 10, 1), 1);
  ga->compSingleBallCollider = new SingleBallCollider;
  GameObj* gb = body(make_vec4(10.5f, 0, 10, 1), 1);
  gb->compSingleBallCollider = new SingleBallCollider;
  GameObjId a = add(ga), b = add(gb);
  PhysBody* body = state().getGameObj(a).getPhysBody();
  body->worldContacts[0].state = 1;
  body->worldContacts[1].state = 2;
  body->worldContacts[2].state = 0x10 | 3;
  int i = touch(a, b, vzero(), vzero());
  state().collisionPairs.contacts[i].flags = 0;
  // Without a proxy the contact has no box to test for overlap, so the task frees it even though
  // the two balls do overlap.
  state().collisionPairs.contacts[i].proxy0 = -1;
  run_task<DetectCollisionsTask>();
  ASSERT_EQ(seen.size(), 1u);
  // The order within a pair is not fixed, so the owners are compared as a set.
  std::set<uint32_t> owners = {broad_phase.getProxyData(seen[0].first)->obj.id,
                                broad_phase.getProxyData(seen[0].second)->obj.id};
  EXPECT_EQ(owners, (std::set<uint32_t>{a.id, b.id}));
  body = state().getGameObj(a).getPhysBody();
  // Bit 0 is copied into bit 1 as the previous state, and higher bits are kept: 1 becomes 3, 2
  // becomes 0, and 0x13 stays 0x13. The world contact hook here only counts calls, so bit 0 keeps
  // its old value.
  EXPECT_EQ(body->worldContacts[0].state, 3u);
  EXPECT_EQ(body->worldContacts[1].state, 0u);
  EXPECT_EQ(body->worldContacts[2].state, 0x13u);
  EXPECT_EQ(state().collisionPairs.contacts[i].flags & CollisionPairs::CONTACT_FREE, 1u)
      << "a contact without a proxy has no box to keep it";
}

}  // namespace
