// The module's side of collisions: proxies kept over the boxes the detection
// task computes, contacts for new pairs, and the narrow phase: balls against
// land, water and lava, against each other and against rigid colliders, and
// sensors against what enters them. For every contact p1 - p0 is the offset
// that moves its first object out of its second.
#include "broadPhase.h"
#include "misc/qy_worldWrap.h"
#include "standIn.h"
#include "terrainSample.h"

namespace stand_in {

namespace {

// Contacts pass through two stages over the state in new_state. Pairs of proxies from the broad
// phase go to add_broad_phase_pair, which filters them and records a contact whose index is stored
// in the objects' own contact lists. update_contact later tests the exact shapes, writes the
// touching flag and, for body pairs, the two points. Land and fluids need no pairs:
// update_world_contacts rewrites three fixed records on the body.
constexpr int KIND_SENSOR = CollisionPairs::KIND_SENSOR;
constexpr int BODY_PAIR = 0;

struct Ball {
  __m128 centre;
  float radius;
};

// The collider keeps its local centre in x, y, z and its radius in w; the radius needs the
// object's scale applied separately.
Ball world_ball(const SingleBallCollider& b, const Transform& t) {
  return {t.toWorldPos(make_vec4(getx(b.ball), gety(b.ball), getz(b.ball), 1)), getw(b.ball) * t.scl};
}

// Both sides must agree: self 1, coll 2 meets self 2, coll 1, but not self 2, coll 2. A disabled
// body on either side rules the pair out.
bool masks_meet(const PhysBody& a, const PhysBody& b) {
  return (a.selfMask & b.collMask) && (b.selfMask & a.collMask) && !a.getDisabled() && !b.getDisabled();
}

bool excluded(const PhysBody& a, GameObjId other) { return a.excluded.indexOf(other) >= 0; }

// Whether the pair is listed already: a proxy that left its fat box is reported again.
bool listed(GameObjWorldState& s, const IntList& keys, GameObjId a, GameObjId b) {
  // The lists hold indices into the shared contacts array, and the two objects are compared in
  // either order because the proxies may be reported either way round.
  for (int k : keys) {
    const CollisionPairs::Contact& c = s.collisionPairs.contacts[k];
    if ((c.obj0 == a && c.obj1 == b) || (c.obj0 == b && c.obj1 == a)) return true;
  }
  return false;
}

int new_contact(GameObjWorldState& s, GameObjId a, GameObjId b, int kind, int pa, int pb) {
  int i = s.collisionPairs.addContact();
  CollisionPairs::Contact& c = s.collisionPairs.contacts[i];
  // Equal points mean a zero offset until the narrow phase finds a touch.
  c.p0 = c.p1 = vzero();
  c.obj0 = a;
  c.obj1 = b;
  c.kind = uint32_t(kind);
  c.proxy0 = pa;
  c.proxy1 = pb;
  c.user[0] = c.user[1] = 0;
  return i;
}

void add_sensor_pair(GameObjWorldState& s, int sensorProxy, int otherProxy) {
  GameObjId sid = broad_phase.getProxyData(sensorProxy)->obj, oid = broad_phase.getProxyData(otherProxy)->obj;
  Sensor* sn = s.getGameObj(sid).getSensor();
  // The other object needs a body to be sensed. Searching the sensor's list is enough, since the
  // contact is stored there and not on the body.
  if (!sn || !s.getGameObj(oid).getPhysBody() || listed(s, sn->contacts, sid, oid)) return;
  sn->contacts.push(new_contact(s, sid, oid, KIND_SENSOR, sensorProxy, otherProxy));
}

void add_body_pair(GameObjWorldState& s, int pa, int pb) {
  GameObjId a = broad_phase.getProxyData(pa)->obj, b = broad_phase.getProxyData(pb)->obj;
  PhysBody* ba = s.getGameObj(a).getPhysBody();
  PhysBody* bb = s.getGameObj(b).getPhysBody();
  if (!ba || !bb || !masks_meet(*ba, *bb) || excluded(*ba, b) || excluded(*bb, a)) return;
  // Body contacts are pushed to both lists below, so looking through one of them finds any earlier
  // contact of this pair.
  if (listed(s, ba->contacts, a, b)) return;
  int i = new_contact(s, a, b, BODY_PAIR, pa, pb);
  ba->contacts.push(i);
  bb->contacts.push(i);
}

// The offset that moves a out of b, as p1 - p0, or false when they do not touch.
bool balls_touch(const Ball& a, const Ball& b, __m128& p0, __m128& p1) {
  __m128 d = wrap_world_delta(b.centre - a.centre);
  // With radii 1 and b 1.5 along x from a, the reach is 2, p0 lies at x = 1 and p1 at 0.5, so p1 -
  // p0 is -0.5 and moves a back out of b.
  float dist = getx(length3(d)), reach = a.radius + b.radius;
  if (!(dist < reach)) return false;
  // Coincident centres give no direction, so up stands in and avoids a division by zero.
  __m128 n = dist > 0 ? d / _mm_set1_ps(dist) : make_vec4(0, 1, 0, 0);
  p0 = a.centre + n * a.radius;
  // Built from a's centre plus the wrapped delta rather than from b's centre, so both points stay
  // on a's side of the world seam.
  p1 = a.centre + d - n * b.radius;
  return true;
}

bool body_pair_touches(GameObjWorldState& s, CollisionPairs::Contact& c) {
  GameObj_Stored a = s.getGameObj(c.obj0), b = s.getGameObj(c.obj1);
  Transform *ta = a.getTransform(), *tb = b.getTransform();
  if (!ta || !tb) return false;
  SingleBallCollider *sa = a.getSingleBallCollider(), *sb = b.getSingleBallCollider();
  RigidCollider *ra = a.getRigidCollider(), *rb = b.getRigidCollider();
  // A loaded rigid collider takes precedence over a ball on the same object. Two rigid colliders
  // therefore reach the final return and do not touch.
  if (ra && ra->collider) sa = nullptr;
  if (rb && rb->collider) sb = nullptr;
  if (sa && sb) return balls_touch(world_ball(*sa, *ta), world_ball(*sb, *tb), c.p0, c.p1);
  if (sa && rb && rb->collider) {
    Ball ball = world_ball(*sa, *ta);
    return rb->collider->collideBall(ball.centre, ball.radius, c.p0, c.p1, tb->computeTM(), tb->scl, false);
  }
  if (ra && ra->collider && sb) {
    Ball ball = world_ball(*sb, *tb);
    // The ball is the second object here, so the output points are swapped to keep p1 - p0 as the
    // offset of the first.
    return ra->collider->collideBall(ball.centre, ball.radius, c.p1, c.p0, ta->computeTM(), ta->scl, false);
  }
  return false;
}

bool sensor_touches(GameObjWorldState& s, const CollisionPairs::Contact& c) {
  GameObj_Stored a = s.getGameObj(c.obj0), b = s.getGameObj(c.obj1);
  Sensor* sn = a.getSensor();
  Transform *ta = a.getTransform(), *tb = b.getTransform();
  if (!sn || !ta || !tb) return false;
  float r = sn->radius * ta->scl;
  SingleBallCollider* ball = b.getSingleBallCollider();
  // An object without a ball collider counts as a point at its position.
  Ball other = ball ? world_ball(*ball, *tb) : Ball{tb->pos, 0.0f};
  __m128 d = wrap_world_delta(other.centre - ta->pos);
  // Dropping the height turns the sensor into an endless column: with radius 3 it still senses an
  // object 10 units overhead.
  if (sn->is2D) d = d * make_vec4(1, 0, 1, 0);
  return getx(length3(d)) < r + other.radius;
}

void set_world_record(WorldContact& w, bool touching, __m128 bottom, float level) {
  if (touching) {
    w.p0 = bottom;
    w.p1 = make_vec4(getx(bottom), level, getz(bottom), getw(bottom));
  }
  // Only the lowest bit changes, the other state bits survive. Without a touch the points keep
  // their last values, so read them only while the bit is set.
  w.state = (w.state & ~1u) | uint32_t(touching);
}

}  // namespace

void update_coll_box(GameObj_Stored& obj, int kind, __m128 box, int* proxy, Transform*) {
  // -1 marks a box that has no proxy yet; the new one is written back through the pointer, so
  // later calls move it.
  if (*proxy == -1) {
    *proxy = broad_phase.addProxy(box, CollProxyData{obj.getId(), uint16_t(kind), 1});
    return;
  }
  Moving* m = obj.getMoving();
  __m128 step = m ? m->vel * STEP_SECONDS : vzero();
  // The displacement is one step of travel, with x and z in the first two lanes and the vertical
  // part left out.
  broad_phase.moveProxy(*proxy, box, make_vec4(getx(step), getz(step), 0, 0));
}

void add_broad_phase_pair(int pa, int pb) {
  GameObjWorldState& s = *new_state;
  bool sa = broad_phase.getProxyData(pa)->user == KIND_SENSOR, sb = broad_phase.getProxyData(pb)->user == KIND_SENSOR;
  // An object's own sensor and body proxies may overlap, and two sensors have nothing to sense in
  // each other.
  if (broad_phase.getProxyData(pa)->obj == broad_phase.getProxyData(pb)->obj || (sa && sb)) return;
  if (sa)
    add_sensor_pair(s, pa, pb);
  else if (sb)
    add_sensor_pair(s, pb, pa);
  else
    add_body_pair(s, pa, pb);
}

// Land, then water, then lava: each touches when the ball's lowest point is under its surface.
void update_world_contacts(PhysBody* body, SingleBallCollider* ball, Transform* t) {
  Ball b = world_ball(*ball, *t);
  __m128 bottom = b.centre - make_vec4(0, b.radius, 0, 0);
  float x = getx(bottom), z = getz(bottom), y = gety(bottom);
  float land = get_land_height(x, z);
  // The sign tells the fluids apart, positive for water and negative for lava, and zero clears
  // both records. With land at 10 and a depth of -2 the lava surface is at 12, so a ball whose
  // bottom is at 11.5 gets an offset of 0.5 upwards.
  float fluid = body->getFluidColl() ? get_water_depth(x, z) : 0.0f;
  set_world_record(body->worldContacts[0], body->getLandColl() && y < land, bottom, land);
  set_world_record(body->worldContacts[1], fluid > 0 && y < land + fluid, bottom, land + fluid);
  set_world_record(body->worldContacts[2], fluid < 0 && y < land - fluid, bottom, land - fluid);
}

void update_contact(CollisionPairs::Contact* c) {
  GameObjWorldState& s = *new_state;
  // The kind sits in the low 16 bits, so the upper ones are masked off before the comparison.
  bool touching = (c->kind & 0xffff) == KIND_SENSOR ? sensor_touches(s, *c) : body_pair_touches(s, *c);
  c->flags = (c->flags & ~CollisionPairs::CONTACT_TOUCHING) | (touching ? uint32_t(CollisionPairs::CONTACT_TOUCHING) : 0u);
}

// The pivot, scaled, rests on the land under the object.
void place_on_ground(Transform* t, GroundPlaced* g) {
  float land = get_land_height(getx(t->pos), getz(t->pos));
  // With land at 10, a pivot height of -1 and a scale of 2, the object's y becomes 12, which puts
  // the pivot at 10.
  t->pos = make_vec4(getx(t->pos), land - gety(g->pivot) * t->scl, getz(t->pos), getw(t->pos));
}

}  // namespace stand_in
