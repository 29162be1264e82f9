/*
 * Fills a test world in two ways: C++ code adds balls, a rock, a sensor and mana straight to
 * cur_state, and a script queues flocks, leaders and rigs with addLater. Both need a current
 * state, and the script also needs a linked gameobj_func_table, through which its classes are
 * bound. Later changes depend on the step number and the state alone, so that separate runs can be
 * compared step by step.
 */
#include "moduleFixture.h"

#include "ballCollider.h"
#include "ecs/qy_ecsVisit.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjScript.h"
#include "gen/gameobjWorldState.h"
#include "moduleState.h"
#include "squirrel/sqbind.h"
#include "squirrel/sqbind_vec4f.h"
#include "terrainSample.h"
#include "worldScriptVm.h"

#include <cstring>

// The caller owns the result: `add` below deletes it after adding, while add_new_gameobj is handed
// the object for good.
GameObj* fixture_ball(float x, float y, float z, float radius) {
  GameObj* b = new GameObj;
  b->compTransform = new Transform;
  b->compTransform->pos = make_vec4(x, y, z, 1);
  b->compMoving = new Moving;
  b->compPhysBody = new PhysBody;
  b->compSingleBallCollider = new SingleBallCollider;
  b->compSingleBallCollider->setBall(vzero(), radius);
  return b;
}

namespace {

GameObj* rock_at(float x, float z) {
  GameObj* b = new GameObj;
  b->compTransform = new Transform;
  b->compTransform->pos = make_vec4(x, 5, z, 1);
  b->compPhysBody = new PhysBody;
  // An inverse mass of 0 acts as an infinite mass, so no contact pushes the rock away.
  b->compPhysBody->invMass = 0;
  b->compRigidCollider = new RigidCollider;
  b->compRigidCollider->collider = new BallCollider;
  b->compRigidCollider->collider->balls.push(make_vec4(0, 1, 0, 1.5f));
  b->compRigidCollider->collider->balls.push(make_vec4(1, 2, 0, 1));
  return b;
}

GameObj* sensor_at(float x, float z) {
  GameObj* b = new GameObj;
  b->compTransform = new Transform;
  b->compTransform->pos = make_vec4(x, 5, z, 1);
  b->compSensor = new Sensor;
  b->compSensor->radius = 4;
  return b;
}

void add_mana(GameObjWorldState& s, GameObjId owner, float amount) {
  GameObj* b = new GameObj;
  b->compStoredMana = new StoredMana;
  b->compStoredMana->owner = owner;
  b->compStoredMana->amount = amount;
  s.add(b);
  delete b;
}

// The heap object is only a carrier: the state keeps nothing of it, and b must not be used after
// this call.
void add(GameObjWorldState& s, GameObj* b) {
  s.add(b);
  delete b;
}

// `groups` groups (spread over the map, the first four as the determinism test
// placed them), each a leader walking a square by its script a unit over the
// land, six flockers with a ball each (so they perceive one another) following
// it, and a rig carrying a lantern with the leader.
const char* const kFixtureScript = R"(
  function deepcopy(v) {
    if (typeof v != "table") return v
    local copy = {}
    foreach (k, x in v) copy[k] <- deepcopy(x)
    return copy
  }
  function walk_square(obj) {
    local data = obj.getBehavior().getData()
    data.calls <- data.calls + 1
    local side = (data.calls / 40) % 4
    local v = [vec4f(3.0, 0.0, 0.0, 0.0), vec4f(0.0, 0.0, 3.0, 0.0), vec4f(-3.0, 0.0, 0.0, 0.0), vec4f(0.0, 0.0, -3.0, 0.0)]
    obj.getMoving().setVel(v[side])
    return 0
  }
  for (local g = 0; g < groups; g++) {
    local cx = ((300 + g * 40) % 512).tofloat(), cz = ((60 + g * 7) % 512).tofloat()
    local leader = GameObj()
    leader.addTransform().setPos(vec4f(cx, get_land_height(cx, cz) + 1.0, cz, 1.0))
    leader.addMoving().setGravityScale(0.0)
    local behavior = leader.addBehavior()
    local root = SequenceBehavior()
    root.append(ScriptedBehavior(walk_square))
    behavior.setBehavior(root)
    behavior.getData().calls <- 0
    local leaderId = world_state.addLater(leader)
    for (local i = 0; i < 6; i++) {
      local b = GameObj()
      local x = cx - 4.0 + i * 1.3, z = cz - 3.0 - (i % 2) * 1.4
      b.addTransform().setPos(vec4f(x, get_land_height(x, z) + 0.5, z, 1.0))
      b.addMoving()
      b.addPhysBody()
      b.addSingleBallCollider().setBall(vec4f(0.0, 0.0, 0.0, 0.0), 0.5)
      b.addActor()
      b.addPerception()
      b.addSteering()
      local fb = b.addBehavior()
      fb.setBehavior(FlockBehavior())
      if (i % 3 != 2) fb.getData().target <- leaderId
      world_state.addLater(b)
    }
    local lantern = GameObj()
    local id = lantern.newId()
    lantern.addTransform()
    local rig = IKRepeat(1)
    rig.addAction(IKCopyTransform(id, leaderId))
    lantern.addIKSolver().setAction(rig)
    world_state.addLater(lantern)
  }
)";

}  // namespace

// The VM is stored in *vm before anything can fail, so the caller has it to close even when the
// result is false. The globals are set before the script runs because its top-level code reads
// world_state and groups.
bool fill_fixture_scripts(SQVM** vm, int groups) {
  *vm = sqbind::create_vm(1024);
  set_world_script_vm(*vm);
  bind_vec4f(*vm);
  bind_vector_functions(*vm);
  gameobj_func_table.bind_gameobj(*vm);
  sqbind::bindFunction(*vm, &get_land_height, "get_land_height");
  sqbind::setGlobal(*vm, "world_state", cur_state);
  sqbind::setGlobal(*vm, "groups", groups);
  if (!sqbind::compile_buffer(*vm, kFixtureScript, int(strlen(kFixtureScript)), "fixture")) return false;
  sq_pushroottable(*vm);
  // The one argument is the root table, serving as `this`. sq_call pops the arguments but leaves
  // the compiled closure, which the sq_poptop after it removes.
  bool ok = SQ_SUCCEEDED(sq_call(*vm, 1, SQFalse, SQTrue));
  sq_poptop(*vm);
  return ok;
}

void fill_fixture_world() {
  GameObjWorldState& s = *cur_state;
  EarthseaData* block = s.earthsea.data;
  // A row has 512 cells, so z << 9 | x is z * 512 + x: the first corner (100, 100) is cell 51300.
  for (int z = 100; z < 140; z++)
    for (int x = 100; x < 140; x++) block->water[z << 9 | x].setDepth(8192 * 2);  // a pool two units deep
  // Six columns by four rows, each ball 1.3 above the one before: ball 7 starts at (200.7, 17.1,
  // 200.6). Neighbours are closer than a diameter sideways, but the height keeps them apart until
  // they fall into a heap.
  for (int i = 0; i < 24; i++) add(s, fixture_ball(200 + float(i % 6) * 0.7f, 8 + float(i) * 1.3f, 200 + float(i / 6) * 0.6f, 0.5f));
  for (int i = 0; i < 6; i++) add(s, fixture_ball(110 + float(i) * 3, 12, 120, 0.8f));  // into the pool
  // The map wraps at 512, so this ball and the next are 0.6 apart, less than their radii together:
  // they touch from the start, but only if the distance is taken across the edge.
  add(s, fixture_ball(511.6f, 9, 300, 0.5f));                                         // across the seam
  add(s, fixture_ball(0.2f, 9, 300, 0.5f));
  add(s, rock_at(220, 220));
  // Half a unit to the side of both of the rock's balls, so it lands on a slope rather than on a
  // top.
  add(s, fixture_ball(220.5f, 12, 220, 0.5f));
  // Reaches the foot of the heap: the first ball, at (200, 8, 200), starts about 3.3 away, inside
  // the radius of 4.
  add(s, sensor_at(201, 201));
  GameObj* castle = new GameObj;
  castle->compManaOwner = new ManaOwner;
  // The id is read from the stored row, since the castle itself is deleted next and the mana needs
  // an owner to name.
  GameObjId owner = s.add(castle).getId();
  delete castle;
  add_mana(s, owner, 3);
  add_mana(s, 0, 2);
  s.stateInfo.needManaRecalc = true;
  GameObj_Stored player = s.getGameObj(local_player);
  player.getTransform()->pos = make_vec4(256, 6, 256, 1);
  player.getPlayerInput()->moveZ = 1;
}

// Every 10th step a ball drops in; every 15th the oldest fixture ball goes.
void fixture_before_step(int n) {
  // Steps 10, 20 and 30 give n % 7 = 3, 6 and 2, so seven drops in a row land at different z
  // before a place repeats.
  if (n % 10 == 0) gameobj_func_table.add_new_gameobj(fixture_ball(205, 20, 205 + float(n % 7) * 0.3f, 0.5f));
  if (n % 15 == 0) {
    GameObjWorldState& s = *cur_state;
    GameObjId victim;
    // The visit cannot stop early, so the first match is kept and later ones are passed over. The
    // removal waits until the visit is done, and the player, who has a ball too, is skipped.
    visit_entities<SingleBallCollider, Moving>(s, [&](GameObjId id, SingleBallCollider&, Moving&) {
      if (!victim && id != local_player) victim = id;
    });
    s.removeLater(victim);
  }
  if (n % 25 == 0) cur_state->stateInfo.needManaRecalc = true;
}
