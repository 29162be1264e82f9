// Players: one per faction, a flying ball moved by its PlayerInput each step;
// one found under the land is lifted onto it. The player's position is its
// eye, since the camera follows it: the ball hangs below. The input turns the
// player (yaw) and tilts its look (pitch); walking follows the facing on the
// ground plane, and moveY climbs or sinks at the same speed, up to a ceiling
// over the land below. Gravity does not pull it: it hovers where the input
// leaves it, and the land, water and lava push its ball up as they push any
// other.
#include <cmath>

#include "standIn.h"
#include "terrainSample.h"
#ifdef QY_STAND_IN_GAME
#include "terrainNatives.h"
#endif

namespace stand_in {

namespace {

constexpr float WALK_SPEED = 8.0f;
constexpr float TURBO_FACTOR = 2.5f;
constexpr float PLAYER_RADIUS = 0.5f;
constexpr float EYE_HEIGHT = 1.7f;  // above the ball's lowest point
// The eye's greatest height over the land below: from higher up, more than a
// tenth of a level view's lower half is land so far along the ground that the
// haze has made it white.
constexpr float FLIGHT_CEILING = 32.0f;

// A new world's player starts where the world script put it (set_player_pos);
// where no script runs, over the middle of the world.
__m128 start_pos() {
#ifdef QY_STAND_IN_GAME
  return world_gen_player_pos;
#else
  return make_vec4(256, 0, 256, 1);
#endif
}

// A climb stops at the ceiling; above it (the land fell away below) the
// player sinks back at its flying speed.
float under_ceiling(float vy, __m128 eye, float speed) {
  float reach = (get_land_height(getx(eye), getz(eye)) + FLIGHT_CEILING - gety(eye)) / STEP_SECONDS;
  return vy > reach ? fmaxf(reach, -speed) : vy;
}

void steer(PlayerInput& in, Transform& t, Moving& m) {
  t.rot = in.calcRotation();
  float s = sinf(in.yaw), c = cosf(in.yaw);
  float speed = WALK_SPEED * (in.turbo ? TURBO_FACTOR : 1.0f) * in.inputScale;
  // Forward is +z turned by the yaw, right is +x turned by it.
  float vx = (in.moveZ * s + in.moveX * c) * speed;
  float vz = (in.moveZ * c - in.moveX * s) * speed;
  float vy = under_ceiling(in.moveY * speed, t.pos, speed);
  m.gravityScale = 0;  // set here, not at creation: a loaded player may carry gravity
  m.vel = make_vec4(vx, vy, vz, 0);
}

// A player under the land (a new world starts it at height 0, before the land
// is generated) stands on it: the ball's lowest point goes onto the surface.
void lift_onto_land(Transform& t, Moving& m, const SingleBallCollider* ball) {
  float bottom = gety(t.pos) + (ball ? gety(ball->ball) - getw(ball->ball) : 0.0f);
  float land = get_land_height(getx(t.pos), getz(t.pos));
  if (bottom >= land) return;
  t.pos = t.pos + make_vec4(0, land - bottom, 0, 0);
  if (gety(m.vel) < 0) m.vel = make_vec4(getx(m.vel), 0, getz(m.vel), 0);
}

}  // namespace

GameObjId create_player(GameObjWorldState& state, const char* faction, __m128 pos) {
  GameObj* b = new GameObj;
  b->compTransform = new Transform;
  b->compTransform->pos = pos;
  b->compMoving = new Moving;
  b->compPhysBody = new PhysBody;
  b->compSingleBallCollider = new SingleBallCollider;
  b->compSingleBallCollider->setBall(make_vec4(0, PLAYER_RADIUS - EYE_HEIGHT, 0, 0), PLAYER_RADIUS);
  b->compPlayerInput = new PlayerInput;
  b->compFaction = new Faction;
  b->compFaction->name = String(faction);
  GameObjId id = state.add(b).getId();
  delete b;
  return id;
}

GameObjId get_player_by_faction(const char* faction, GameObjWorldState& state) {
  GameObjId found;
  visit_entities<Faction, PlayerInput>(state, [&](GameObjId id, Faction& f, PlayerInput&) {
    if (!found && faction && f.name.len() && strcmp(f.name.ptr(), faction) == 0) found = id;
  });
  return found;
}

void process_player_input(GameObjWorldState* state) {
  bool place = player_start_pending.exchange(false);
  visit_rows<PlayerInput, Transform, Moving>(*state, [&](uint32_t* row, int c, PlayerInput& in, Transform& t, Moving& m) {
    GameObj_Stored obj{row, state, c};
    if (place) t.pos = start_pos();
    lift_onto_land(t, m, obj.getSingleBallCollider());
    steer(in, t, m);
  });
}

}  // namespace stand_in
