// Perception: each perceiving object keeps a presence event ("pres") for every
// object whose broad-phase box comes within its range, refreshed each step and
// dropped after its lifetime. Objects are taken in id order, so the kept events
// do not depend on the broad phase's walk; at most 32 are held.
#include <algorithm>
#include <vector>

#include "proximityQuery.h"
#include "stepCalls.h"
#include "standIn.h"

namespace stand_in {

namespace {

constexpr float PERCEPTION_RANGE = 16.0f;
constexpr int STEPS_PER_SECOND = 20;
constexpr int MAX_PERC_EVENTS = 32;
constexpr int PERCEIVER_RUN = 32;  // a query each, so shorter runs than the narrow phase's

void forget_old(Perception& p, int now) {
  for (int i = p.events.num - 1; i >= 0; i--)
    if (float(now - p.events[i].time) > p.lifetime * STEPS_PER_SECOND) p.removePercEvent(i);
}

// Into `found`, whose room the next perceiver reuses.
void objects_near(__m128 pos, GameObjId self, std::vector<GameObjId>& found) {
  found.clear();
  float x = getx(pos), z = getz(pos), r = PERCEPTION_RANGE;
  proximity_query(make_vec4(x - r, z - r, x + r, z + r), [&](GameObjId id) {
    if (id != self) found.push_back(id);
    return true;
  });
  std::sort(found.begin(), found.end(), [](GameObjId a, GameObjId b) { return a.id < b.id; });
  found.erase(std::unique(found.begin(), found.end()), found.end());
}

void perceive(GameObjWorldState& s, GameObjId self, Perception& p, const Transform& t, std::vector<GameObjId>& found) {
  int now = s.stateInfo.time;
  forget_old(p, now);
  objects_near(t.pos, self, found);
  for (GameObjId id : found) {
    // A full list takes no new object, so that one is not looked up at all.
    int i = p.findPercEvent(PERC_PRESENCE, id, 0);
    if (i < 0 && p.events.num >= MAX_PERC_EVENTS) continue;
    Transform* other = s.getGameObj(id).getTransform();
    if (!other) continue;
    PercEvent& e = i >= 0 ? p.events[i] : p.events.push(PercEvent{});
    e.pos = other->pos;
    e.type = PERC_PRESENCE;
    e.time = now;
    e.obj = id;
  }
}

struct Perceiver {
  GameObjId id;
  Perception* p;
  const Transform* t;
};

}  // namespace

// Perceivers in runs on the task threads: each writes only its own events and
// reads the tree and other objects' transforms, which nothing changes meanwhile.
void update_perception() {
  GameObjWorldState& s = *new_state;
  std::vector<Perceiver> perceivers;
  visit_entities<Perception, Transform>(
      s, [&](GameObjId id, Perception& p, Transform& t) { perceivers.push_back({id, &p, &t}); });
  each_in_runs("perception", int(perceivers.size()), PERCEIVER_RUN, [&](int i) {
    thread_local std::vector<GameObjId> found;
    const Perceiver& e = perceivers[size_t(i)];
    perceive(s, e.id, *e.p, *e.t, found);
  });
}

}  // namespace stand_in
