// Actors: each step an actor heads for its goal (`targetPos`, written by its
// behaviours) at its speed, steering round the objects it perceives, and turns
// to face its way, or `targetDir` once it is within `targetNearRange`. Walkers
// leave height to gravity and the land; floaters keep `walkHeight` over land or
// water, fliers the goal's height but never less.
#include <cmath>

#include "standIn.h"
#include "terrainSample.h"

namespace stand_in {

namespace {

enum MoveType { MOVE_STATIC = 0, MOVE_SURFACE = 1, MOVE_FLOAT = 2, MOVE_FLY = 3 };
// How fast a floater or flier closes on its height, per second of the gap.
constexpr float CLIMB_RATE = 2.0f;

float wrap_coord(float v) {
  float u = (v / 512 - truncf(v / 512)) * 512;
  if (u > 256) return u - 512;
  if (u <= -256) return u + 512;
  return u;
}

float flat_length(__m128 v) { return sqrtf(getx(v) * getx(v) + getz(v) * getz(v)); }

// Towards `to` on the ground plane, round what the actor perceives.
__m128 steer(GameObjWorldState& s, Steering* st, const Perception* p, __m128 pos, __m128 to) {
  float d = flat_length(to);
  if (!st) return d > 0 ? make_vec4(getx(to) / d, 0, getz(to) / d, 0) : make_vec4(0, 0, 0, 0);
  for (int i = 0; i < 16; i++) st->targetMap[i] = 0, st->obstacleMap[i] = 1;
  st->mapTargetDir(to, 0);
  if (p)
    for (const PercEvent& e : p->events)
      if (e.type == PERC_PRESENCE && e.obj && s.hasEntity(e.obj)) st->mapObstacleObj(s.getGameObj(e.obj), pos);
  for (int i = 0; i < 16; i++) st->steeringMap[i] = st->targetMap[i] * st->obstacleMap[i];
  return st->getSteeringDir();
}

// The heading of a yaw-only turn whose forward axis (row 2 of the transform) is d.
float heading_of(__m128 d) { return atan2f(-getx(d), getz(d)); }

void turn_towards(Transform& t, __m128 dir, float maxTurn) {
  if (flat_length(dir) < 1e-6f) return;
  __m128 q = t.rot;
  __m128 f = make_vec4(2 * (getx(q) * getz(q) - getw(q) * gety(q)), 0,
                       2 * (getz(q) * getz(q) + getw(q) * getw(q)) - 1, 0);
  float h = heading_of(f), want = heading_of(dir);
  float turn = remainderf(want - h, 6.2831853f);
  if (fabsf(turn) > maxTurn) turn = turn > 0 ? maxTurn : -maxTurn;
  h += turn;
  t.rot = make_vec4(0, sinf(h * 0.5f), 0, cosf(h * 0.5f));
}

// The vertical speed that brings y to goal; gravity's pull this step is
// given back so that the move does not sink it.
float climb(float y, float goal, float maxSpeed, const Moving& m) {
  float v = (goal - y) * CLIMB_RATE;
  if (v > maxSpeed) v = maxSpeed;
  if (v < -maxSpeed) v = -maxSpeed;
  return v + m.gravityScale * 0.5f;
}

void move_actor(GameObjWorldState& s, Actor& a, Transform& t, Moving& m, Steering* st, const Perception* p) {
  if (a.moveType == MOVE_STATIC) return;
  __m128 to = a.targetPos - t.pos;
  to = make_vec4(wrap_coord(getx(to)), gety(to), wrap_coord(getz(to)), 0);
  float dist = flat_length(to);
  a.reachedTarget = dist <= a.targetNearRange;
  float x = getx(t.pos), z = getz(t.pos);
  float water = fabsf(get_water_depth(x, z)), surface = get_land_height(x, z) + water;
  bool swimming = a.moveType == MOVE_SURFACE && water > 0;
  float speed = a.baseSpeed * a.speedMul * (swimming ? a.swimSpeedMul : 1.0f);
  float accel = a.baseAccel * a.accelMul * (swimming ? a.swimAccelMul : 1.0f);

  __m128 dir = a.reachedTarget ? make_vec4(0, 0, 0, 0) : steer(s, st, p, t.pos, to);
  // Never past the goal within one step.
  float pace = fminf(speed, dist / STEP_SECONDS);
  __m128 change = dir * pace - a.curDir;
  float c = flat_length(change), most = accel * STEP_SECONDS;
  if (c > most) change = change * (most / c);
  a.curDir = make_vec4(getx(a.curDir) + getx(change), 0, getz(a.curDir) + getz(change), 0);

  float vy = gety(m.vel);
  if (a.moveType == MOVE_FLOAT) vy = climb(gety(t.pos), surface + a.walkHeight, speed, m);
  if (a.moveType == MOVE_FLY) vy = climb(gety(t.pos), fmaxf(gety(a.targetPos), surface + a.walkHeight), speed, m);
  m.vel = make_vec4(getx(a.curDir), vy, getz(a.curDir), 0);

  float maxTurn = a.baseTurnSpeed * a.turnSpeedMul * STEP_SECONDS;
  turn_towards(t, a.reachedTarget ? a.targetDir : dir, maxTurn);
}

}  // namespace

void update_actors() {
  GameObjWorldState& s = *new_state;
  visit_rows<Actor, Transform, Moving>(s, [&](uint32_t* row, int c, Actor& a, Transform& t, Moving& m) {
    GameObj_Stored obj{row, &s, c};
    move_actor(s, a, t, m, obj.getSteering(), obj.getPerception());
  });
}

}  // namespace stand_in
