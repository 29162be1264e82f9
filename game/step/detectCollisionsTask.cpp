// Detection: every collider's proxy kept over its box, contacts whose boxes
// parted dropped, new pairs handed to the module, then each body's land, water
// and lava contacts and every live contact refreshed by the module's narrow phase.
#include "broadPhase.h"
#include "ballCollider.h"
#include "collisionContacts.h"
#include "misc/qy_profiler.h"
#include "stepCalls.h"
#include "stepTasks.h"
#include "updateStats.h"
#include "wrappedBox.h"

namespace {

constexpr uint32_t DETECT_COLOR = 0xffc04040u;
enum BoxKind { KIND_BALL = 0, KIND_RIGID = 1, KIND_SENSOR = 2, KIND_BUILDING = 3 };

// Height is dropped: centre x 10, z 20 with radius 2 gives {8, 18, 12, 22}.
__m128 around(__m128 c, float r) { return make_vec4(getx(c) - r, getz(c) - r, getx(c) + r, getz(c) + r); }

// The first three visits share PhysBody::proxy, so each object may be updated by only one of them:
// a rigid collider comes first, balls exclude rows with one, and buildings exclude both. A sensor
// has a proxy of its own, so an object can have a body box and a sensor box together.
void update_boxes(GameObjWorldState& s, gameobj_entry::UpdateCollBox update) {
  visit_rows<PhysBody, RigidCollider, Transform>(s, [&](uint32_t* row, int c, PhysBody& b, RigidCollider& rc,
                                                        Transform& t) {
    if (!rc.collider) return;
    __m128 box = rc.collider->computeBox(t.computeTM(), t.scl);
    GameObj_Stored obj = stored_row(s, row, c);
    update(obj, KIND_RIGID, box, &b.proxy, &t);
  });
  visit_rows<SingleBallCollider, PhysBody, Transform>(
      s,
      [&](uint32_t* row, int c, SingleBallCollider& ball, PhysBody& b, Transform& t) {
        // The ball's w is its radius, so it is replaced by 1 here for the translation to apply to
        // the centre.
        __m128 centre = transform4(make_vec4(getx(ball.ball), gety(ball.ball), getz(ball.ball), 1.0f), t.computeTM());
        GameObj_Stored obj = stored_row(s, row, c);
        update(obj, KIND_BALL, around(centre, getw(ball.ball) * t.scl), &b.proxy, &t);
      },
      component_mask<RigidCollider>());
  visit_rows<Building, PhysBody>(
      s,
      [&](uint32_t* row, int c, Building& bd, PhysBody& b) {
        if (!bd.spawned) return;
        // The footprint is relative to the building's cell, so the cell is added to both corners:
        // x 5, z 7 adds {5, 7, 5, 7}.
        __m128 cell = make_vec4(float(bd.spawnParam0), float(bd.spawnParam2), float(bd.spawnParam0),
                                float(bd.spawnParam2));
        GameObj_Stored obj = stored_row(s, row, c);
        update(obj, KIND_BUILDING, bd.footprint + cell, &b.proxy, nullptr);
      },
      component_mask<SingleBallCollider, RigidCollider>());
  visit_rows<Sensor, Transform>(s, [&](uint32_t* row, int c, Sensor& sn, Transform& t) {
    GameObj_Stored obj = stored_row(s, row, c);
    update(obj, KIND_SENSOR, around(t.pos, sn.radius * t.scl), &sn.proxy, &t);
  });
}

// A proxy is an index into the tree's nodes. One that is out of range, freed or no longer a leaf
// has no box, and still_overlapping then counts the pair as parted.
bool proxy_box(int proxy, __m128& box) {
  if (proxy < 0 || proxy >= broad_phase.nodes.num) return false;
  const BroadPhase::Node& n = broad_phase.nodes[proxy];
  if (n.isFree || !n.isLeaf) return false;
  box = n.box;
  return true;
}

bool still_overlapping(const CollisionPairs::Contact& c) {
  __m128 a, b;
  return proxy_box(c.proxy0, a) && proxy_box(c.proxy1, b) && wrapped_boxes_overlap(a, b);
}

// The objects' references to index i go first, while the contact still names its objects; the slot
// itself is released last. A sensor contact is listed only by the sensor of obj0, other kinds by
// both bodies.
void drop_contact(GameObjWorldState& s, int i) {
  CollisionPairs::Contact& c = s.collisionPairs.contacts[i];
  if ((c.kind & 0xffff) == CollisionPairs::KIND_SENSOR) {
    if (Sensor* sn = s.getGameObj(c.obj0).getSensor()) sn->removeContact(i);
  } else {
    for (GameObjId id : {c.obj0, c.obj1})
      if (PhysBody* b = s.getGameObj(id).getPhysBody()) b->removeContact(i);
  }
  s.collisionPairs.removeContact(i);
}

void drop_parted_pairs(GameObjWorldState& s) {
  DynArray<CollisionPairs::Contact>& list = s.collisionPairs.contacts;
  for (int i = 0; i < list.num; i++)
    if (!(list[i].flags & CollisionPairs::CONTACT_FREE) && !still_overlapping(list[i])) drop_contact(s, i);
}

void find_new_pairs() {
  auto add = gameobj_func_table.add_broad_phase_pair;
  // The update runs even with no entry bound; its pairs are then discarded.
  if (add)
    broad_phase.updatePairs([add](int a, int b) { add(a, b); });
  else
    broad_phase.updatePairs([](int, int) {});
}

struct BallBody {
  PhysBody* body;
  SingleBallCollider* ball;
  Transform* t;
};

void refresh_world_contacts(GameObjWorldState& s) {
  auto update = gameobj_func_table.update_world_contacts;
  // Gathered into an array because each_in_runs works by index. The pointers hold only while no
  // component rows are added, removed or moved.
  DynArray<BallBody> bodies;
  visit_entities<PhysBody, SingleBallCollider, Transform>(
      s, [&](GameObjId, PhysBody& b, SingleBallCollider& ball, Transform& t) { bodies.push({&b, &ball, &t}); });
  each_in_runs("world collision", bodies.num, CONTACT_RUN, [&](int i) {
    BallBody& e = bodies[i];
    if (update) update(e.body, e.ball, e.t);
    // Copies bit 0, touching, into bit 1 after the update: state 1 becomes 3 and state 2 becomes
    // 0. Bit 1 thus keeps this detection's answer if bit 0 is changed later.
    for (WorldContact& w : e.body->worldContacts) w.state = (w.state & ~2u) | (w.state & 1u) << 1;
  });
}

void narrow_phase(GameObjWorldState& s) {
  auto update = gameobj_func_table.update_contact;
  DynArray<CollisionPairs::Contact>& list = s.collisionPairs.contacts;
  each_in_runs("narrow phase", list.num, CONTACT_RUN, [&](int i) {
    CollisionPairs::Contact& c = list[i];
    if (c.flags & CollisionPairs::CONTACT_FREE) return;
    // An object can be gone while its contact remains, so this is tested before the module gets
    // the contact.
    if (!contact_objects_live(s, c)) return;
    if (update) update(&c);
    // The shift works only while CONTACT_TOUCHED is the bit just above CONTACT_TOUCHING.
    c.flags = (c.flags & ~CollisionPairs::CONTACT_TOUCHED) | (c.flags & CollisionPairs::CONTACT_TOUCHING) << 1;
  });
}

}  // namespace

// The order matters: proxies take their new boxes before old pairs are judged by them, and the
// narrow phase runs last so that it spends nothing on contacts dropped here. With update_coll_box
// unbound the boxes stay as they were and the other phases still run.
MultiTask::Result DetectCollisionsTask::process() {
  ProfilerBlock block("detect collisions", DETECT_COLOR);
  collisionTiming.start();
  GameObjWorldState& s = *new_state;
  if (auto update = gameobj_func_table.update_coll_box) {
    ProfilerBlock b("update boxes", DETECT_COLOR);
    update_boxes(s, update);
  }
  {
    ProfilerBlock b("old pairs", DETECT_COLOR);
    drop_parted_pairs(s);
  }
  {
    ProfilerBlock b("new pairs", DETECT_COLOR);
    find_new_pairs();
  }
  {
    ProfilerBlock b("world collision", DETECT_COLOR);
    refresh_world_contacts(s);
  }
  {
    ProfilerBlock b("narrow phase", DETECT_COLOR);
    narrow_phase(s);
  }
  collisionTiming.stop();
  return KILL;
}
