// Resolution: each movable body is pushed out of what it touches by the average
// of its pushes, and the approaching part of its velocity along each push is
// removed (shared with the other body by their inverse masses). Contacts of a
// moved body are marked and refreshed by the module once every body has moved.
#include "collisionContacts.h"
#include "misc/qy_profiler.h"
#include "misc/qy_worldWrap.h"
#include "stepCalls.h"
#include "stepTasks.h"
#include "updateStats.h"

namespace {

constexpr uint32_t RESOLVE_COLOR = 0xff8040c0u;
constexpr uint32_t WORLD_TOUCHING = 1;

// sum and n give the average displacement. vel is a running velocity: each push corrects what the
// earlier ones left, so it is not averaged.
struct Push {
  __m128 sum = vzero();
  int n = 0;
  __m128 vel = vzero();
};

// Coinciding points give a zero direction instead of a division by zero, and the velocity then
// stays unchanged.
__m128 unit_or_zero(__m128 d) {
  float len = _mm_cvtss_f32(length3(d));
  return len == 0.0f ? vzero() : d / _mm_set1_ps(len);
}

float dot(__m128 a, __m128 b) { return _mm_cvtss_f32(dot3(a, b)); }

void push_from_contact(GameObj_Stored other, GameObjId self, PhysBody& body, bool moving,
                       const CollisionPairs::Contact& c, Push& p) {
  bool first = c.obj0 == self;
  PhysBody* ob = other.getPhysBody();
  if (!ob || !ob->getObjPushed()) return;
  // The gap p1 - p0 is the way out for obj0, so obj1 takes it negated.
  float side = first ? body.invMass : -body.invMass;
  // Each body covers its share of the gap: inverse masses 1 and 3 give w = 1/4, so the first moves
  // a quarter and the other, on its own turn, three quarters. process() lets in only bodies with a
  // nonzero invMass, so an immovable partner leaves this one the whole gap.
  float w = 1.0f / (body.invMass + ob->invMass);
  __m128 e = wrap_world_delta(c.p1 - c.p0) * (w * side);
  p.n++;
  p.sum = p.sum + e;
  if (!moving) return;
  Moving* om = other.getMoving();
  __m128 u = unit_or_zero(e);
  // Negative only while the bodies approach; separating ones get 0 and keep their velocities.
  float dv = std::min(dot(p.vel - (om ? om->vel : vzero()), u), 0.0f);
  p.vel = p.vel - u * (w * body.invMass * dv);
  // Written at once, so a partner resolved later starts from this velocity. With both inverse
  // masses 1 and dv = -4, each side changes by 2 and the approach is cancelled.
  if (om) om->vel = om->vel + u * (w * ob->invMass * dv);
}

void push_from_world(const WorldContact& wc, bool moving, Push& p) {
  if (!(wc.state & WORLD_TOUCHING)) return;
  // The world does not yield, so the body takes the full gap.
  __m128 d = wrap_world_delta(wc.p1 - wc.p0);
  p.n++;
  p.sum = p.sum + d;
  if (!moving) return;
  __m128 u = unit_or_zero(d);
  p.vel = p.vel - u * std::min(dot(p.vel, u), 0.0f);
}

void resolve_body(GameObjWorldState& s, uint32_t* row, int cls, PhysBody& body, Transform& t) {
  GameObj_Stored obj = stored_row(s, row, cls);
  GameObjId self = obj.getId();
  Moving* m = obj.getMoving();
  Push p;
  if (m) p.vel = m->vel;
  DynArray<CollisionPairs::Contact>& list = s.collisionPairs.contacts;
  if (body.getObjPushed())
    for (int i : body.contacts) {
      if (i < 0 || i >= list.num) continue;
      const CollisionPairs::Contact& c = list[i];
      // Both bits are masked so that a freed slot with a stale touching bit is refused too.
      if ((c.flags & (CollisionPairs::CONTACT_FREE | CollisionPairs::CONTACT_TOUCHING)) != CollisionPairs::CONTACT_TOUCHING)
        continue;
      GameObj_Stored other = live_contact_partner(s, c, self);
      if (other.row) push_from_contact(other, self, body, m != nullptr, c, p);
    }
  const bool pushed[3] = {body.getLandPushed(), body.getWaterPushed(), body.getLavaPushed()};
  for (int k = 0; k < 3; k++)
    if (pushed[k]) push_from_world(body.worldContacts[k], m != nullptr, p);
  if (p.n == 0) return;
  // The mean keeps several contacts from adding up: pushes of (2, 0, 0) and (0, 2, 0) move the
  // body by (1, 1, 0).
  t.pos = t.pos + p.sum / _mm_set1_ps(float(p.n));
  if (m) m->vel = p.vel;
  // Contacts that did not touch are marked too, since the move may have changed them.
  for (int i : body.contacts)
    if (i >= 0 && i < list.num) list[i].flags |= CollisionPairs::CONTACT_MOVED;
  if (SingleBallCollider* ball = obj.getSingleBallCollider())
    call_entry(gameobj_func_table.update_world_contacts, &body, ball, &t);
}

void refresh_moved_contacts(GameObjWorldState& s) {
  DynArray<CollisionPairs::Contact>& list = s.collisionPairs.contacts;
  each_in_runs("refresh moved contacts", list.num, CONTACT_RUN, [&](int i) {
    CollisionPairs::Contact& c = list[i];
    if (!(c.flags & CollisionPairs::CONTACT_MOVED)) return;
    // Cleared even for a freed slot, so the mark cannot outlive the contact. A contact marked by
    // both its bodies is refreshed once.
    c.flags &= ~CollisionPairs::CONTACT_MOVED;
    if (!(c.flags & CollisionPairs::CONTACT_FREE) && contact_objects_live(s, c))
      call_entry(gameobj_func_table.update_contact, &c);
  });
}

}  // namespace

MultiTask::Result ResolveCollisionsTask::process() {
  ProfilerBlock block("resolve collisions", RESOLVE_COLOR);
  physTiming.start();
  GameObjWorldState& s = *new_state;
  // Not split into parallel runs: resolving a body also writes its partner's velocity, so the
  // bodies depend on their order.
  visit_rows<PhysBody, Transform>(s, [&](uint32_t* row, int c, PhysBody& body, Transform& t) {
    if (body.invMass != 0.0f) resolve_body(s, row, c, body, t);
  });
  refresh_moved_contacts(s);
  physTiming.stop();
  return KILL;
}
