// Creatures: a few wanderers circling homes near the start, each under a
// behaviour tree (flocking beside a scripted walk), and a lantern whose rig
// carries it with the first wanderer. Each wanderer shows a grown creature
// (grown.nut), the lantern a grown rock.

const WANDERERS = 5

// The scripted walk: towards a point that circles the wanderer's home.
function wander(obj) {
  local t = obj.getTransform(), m = obj.getMoving(), data = obj.getBehavior().getData()
  data.angle <- data.angle + data.speed
  local goal = data.home + make4f(cos(data.angle) * data.radius, 0.0, sin(data.angle) * data.radius, 0.0)
  local d = goal - t.getPos()
  m.setVel(make4f(getx(d) * 2.0, 0.0, getz(d) * 2.0, 0.0))
  return 0
}

function ground_at(x, z) {
  return make4f(x, get_average_circle_height(x, z, 1.0), z, 1.0)
}

function spawn_wanderer(home, angle, radius, model) {
  local b = GameObj()
  b.addTransform().setPos(ground_at(getx(home) + radius * cos(angle), getz(home) + radius * sin(angle)))
  b.addMoving().setGravityScale(0.0)
  b.addGroundPlaced()
  b.addSingleBallCollider().setBall(make4f(0.0, 0.5, 0.0, 1.0), 0.5)
  b.addRigidModel().setModel(grown_cloud("blob", model))
  b.addPhysBody()
  b.addActor()
  b.addPerception()
  b.addSteering()
  local root = ParallelBehavior()
  root.append(FlockBehavior())
  root.append(ScriptedBehavior(wander))
  local behavior = b.addBehavior()
  behavior.setBehavior(root)
  local data = behavior.getData()
  data.home <- home
  data.angle <- angle
  data.radius <- radius
  data.speed <- 0.03
  return world_state.addLater(b)
}

// A ball held up above its carrier: the rig copies the carrier's place each step.
function spawn_lantern(carrier) {
  local b = GameObj()
  local id = b.newId()
  b.addTransform()
  b.addSingleBallCollider().setBall(make4f(0.0, 1.6, 0.0, 1.0), 0.25)
  b.addRigidModel().setModel(grown_cloud("rock", 0))
  local rig = IKRepeat(1)
  rig.addAction(IKCopyTransform(id, carrier))
  b.addIKSolver().setAction(rig)
  return world_state.addLater(b)
}

// The headless world tool generates without the game logic's classes.
function spawn_creatures() {
  if (!("GameObj" in getroottable())) return
  local start = get_player_pos()
  local first = null
  for (local i = 0; i < WANDERERS; i++) {
    local a = i * 6.2831853 / WANDERERS
    local home = ground_at(getx(start) + 8.0 * cos(a), getz(start) + 8.0 * sin(a))
    local id = spawn_wanderer(home, a, 3.0, i % GROWN_VARIANTS)
    if (first == null) first = id
  }
  spawn_lantern(first)
}
