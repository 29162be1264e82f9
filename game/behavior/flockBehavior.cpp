// Flocking: an actor heads along with the neighbours it perceives ahead, towards
// the target its script names and away from the nearest neighbour, and keeps
// within 50 units above the land or fluid surface.
#include <imgui.h>

#include <cmath>
#include <cstdio>

#include "behavior/behaviorNodes.h"
#include "behavior/flockMembers.h"
#include "gen/gameobjWorldState.h"
#include "misc/qy_messages.h"
#include "misc/qy_worldWrap.h"
#include "squirrel/sqbind.h"
#include "terrainSample.h"
#include "worldScriptVm.h"

namespace {

constexpr int kPresenceEvent = 0x73657270;  // "pres" in memory order
constexpr float kMaxHeightAboveSurface = 50.0f;

__m128 forward_axis(__m128 q) {
  float x = getx(q), y = gety(q), z = getz(q), w = getw(q);
  return make_vec4(2 * (x * z - w * y), 2 * (y * z + w * x), 2 * (z * z + w * w) - 1, 0);
}

// The key "target" as the VM's own string, made once per VM: pushing it by its
// text would hash it and look it up in the VM's string table on every update.
// The reference taken here is the VM's to drop when it closes.
HSQOBJECT target_key(SQVM* vm) {
  thread_local uint64_t generation = 0;
  thread_local HSQOBJECT key;
  uint64_t now = world_script_vm_generation();
  if (generation != now) {
    sq_pushstring(vm, "target", -1);
    sq_getstackobj(vm, -1, &key);
    sq_addref(vm, &key);
    sq_poptop(vm);
    generation = now;
  }
  return key;
}

// The "target" slot of the behaviour's data: no slot is no target, null is id 0.
// A value of another type is the script's mistake: shown like a behaviour script
// error, and the flock goes on without a target.
GameObjId read_target(const Behavior& b) {
  SQVM* vm = get_world_script_vm();
  if (!vm) return GameObjId();
  SQInteger top = sq_gettop(vm);
  sq_pushobject(vm, b.data);
  sq_pushobject(vm, target_key(vm));
  GameObjId id;
  if (SQ_SUCCEEDED(sq_get(vm, -2))) {
    try {
      id = sqbind::getEntityId(vm, -1);
    } catch (const sqbind::SquirrelError& e) {
      char text[512];
      snprintf(text, sizeof text, "Error in behavior script:\n%s", e.msg);
      set_error_message(text);
    }
  }
  sq_settop(vm, top);
  return id;
}

struct Neighbours {
  __m128 sum = vzero();      // importance-weighted offsets of those ahead
  __m128 heading = vzero();  // importance-weighted forward axes of those ahead
  int ahead = 0;
  GameObjId nearest;
};

Neighbours scan(const Perception& perc, int moveType, __m128 pos, __m128 fwd, float limit) {
  Neighbours n;
  for (const PercEvent& e : perc.events) {
    if (e.type != kPresenceEvent || e.fof < 0.0f || e.obj == 0) continue;
    auto [actor, tr] = find_flock_member(*new_state, e.obj);
    if (!actor || actor->moveType != moveType) continue;
    __m128 d = wrap_world_delta(tr->pos - pos);
    float d2 = getx(dot3(d, d));
    if (d2 < limit) {
      n.nearest = e.obj;
      limit = d2;
    }
    if (getx(dot3(d, fwd)) < 0.0f) continue;
    n.ahead++;
    n.sum = n.sum + d * e.imp;
    n.heading = n.heading + forward_axis(tr->rot) * e.imp;
  }
  return n;
}

// The direction towards the object's position, none when it has no Transform.
__m128 direction_to(GameObjId id, __m128 from) {
  if (id == 0) return vzero();
  Transform* tr = new_state->getGameObj(id).getTransform();
  return tr ? normalize3(wrap_world_delta(tr->pos - from)) : vzero();
}

float clamp_to_surface(__m128 c) {
  float x = getx(c), z = getz(c);
  float surface = get_land_height(x, z) + std::fabs(get_water_depth(x, z));
  float h = gety(c) - surface;
  if (h < 0.0f) return surface;
  if (h > kMaxHeightAboveSurface) return surface + kMaxHeightAboveSurface;
  return gety(c);
}

}  // namespace

int FlockBehavior::update(GameObj_Stored& obj) {
  Actor* actor = obj.getActor();
  Perception* perc = obj.getPerception();
  Steering* steer = obj.getSteering();
  Transform* tr = obj.getTransform();
  Behavior* behavior = obj.getBehavior();
  if (!actor || !perc || !steer || !tr || !behavior) return -1;
  __m128 pos = tr->pos;
  __m128 fwd = forward_axis(tr->rot);
  GameObjId target = read_target(*behavior);
  Neighbours n = scan(*perc, actor->moveType, pos, fwd, steer->obstacleRadius * 3.0f);
  if (n.ahead == 0) {
    if (target == 0 && n.nearest == 0) return -1;
    n.heading = fwd;
  }
  __m128 g = normalize3(n.sum) + normalize3(n.heading) * 0.5f;
  g = g + direction_to(target, pos);
  g = g - direction_to(n.nearest, pos) * 2.0f;
  __m128 dir = normalize3(g);
  __m128 c = pos + dir * (actor->baseSpeed * actor->speedMul * 3.0f);
  actor->targetPos = make_vec4(getx(c), clamp_to_surface(c), getz(c), getw(c));
  actor->targetDir = dir;
  return 0;
}

void FlockBehavior::doImgui() { ImGui::TextUnformatted("Flock"); }
