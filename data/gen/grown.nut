// Grown things: a few variants of each sample generator under pcgen, run as
// generator tasks seeded from the world's seeded random state, then scattered
// around the start as objects that show the published clouds.

const GROWN_VARIANTS = 3

// generator, size, how many objects, how far from the start they may stand
grown_kinds <- [
  { gen = "tree", size = 2.0, count = 14, near = 7.0, far = 26.0 },
  { gen = "rock", size = 1.0, count = 16, near = 4.0, far = 20.0 },
  { gen = "blob", size = 0.5, count = 4, near = 5.0, far = 14.0 },
  { gen = "ornament", size = 0.7, count = 2, near = 4.0, far = 8.0 },
]

function grown_cloud(gen, variant) { return format("grown_%s_%d", gen, variant) }

// Every variant at once; the generation waits for the last.
function grow_variants() {
  local wseed = irnd()
  local ids = []
  foreach (kind in grown_kinds)
    for (local v = 0; v < GROWN_VARIANTS; v++)
      ids.append(add_generator_task("pcgen/" + kind.gen,
                                    { wseed = wseed, seed = v + 1, size = kind.size, name = grown_cloud(kind.gen, v) }))
  wait_for_generators(ids)
  foreach (id in ids)
    if (get_generator_task_status(id) != 1) debug("grown: task " + id + " did not finish")
  remove_finished_generator_tasks()
}

function place_grown(cloud, x, z, sink) {
  local b = GameObj()
  local turn = frnd() * PI
  local t = b.addTransform()
  t.setPos(make4f(x, get_average_circle_height(x, z, 0.5) - sink, z, 1.0))
  t.setRot(make4f(0.0, sin(turn), 0.0, cos(turn)))
  t.setScl(rndf(0.85, 1.15))
  b.addRigidModel().setModel(cloud)
  return world_state.addLater(b)
}

// Free dry land away from buildings, the start clearing and each other.
function scatter_grown(kind, start) {
  local placed = 0
  for (local tries = 0; placed < kind.count && tries < kind.count * 20; tries++) {
    local a = frnd() * 2.0 * PI, r = rndf(kind.near, kind.far)
    local x = getx(start) + r * cos(a), z = getz(start) + r * sin(a)
    local room = kind.size * 0.8
    if (!test_circle_mark(x, z, room, MARK_PLACEMENT | MARK_WATER, 0)) continue
    place_grown(grown_cloud(kind.gen, placed % GROWN_VARIANTS), x, z, kind.size * 0.1)
    mark_circle(x, z, room, MARK_OBJ, 0)
    placed++
  }
  return placed
}

// The headless world tool generates without the game logic's classes.
function add_grown_things() {
  if (!("GameObj" in getroottable())) return
  grow_variants()
  local start = get_player_pos()
  local placed = 0
  foreach (kind in grown_kinds) placed += scatter_grown(kind, start)
  debug(format("grown: %d objects placed", placed))
}
