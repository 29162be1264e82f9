// Settlements: sites spread over gentle land without water or lava (the slope
// mask holds the up component of the land's normal, 1 on flat land); each
// flattened on its ground plane and built from the sample schemes in turned
// orientations.

const SETTLE_RADIUS = 9.0

function building_sites(count) {
  local slope = HmapMask.fromSlope(), water = HmapMask.fromWater()
  local ok = BitMap(0)
  slope.processAll(function(x, z, v) {
    if (v > 0.85 && water.getraw(x, z) == 0.0) ok.set(x, z, true)
    return v
  })
  ok = ok.erode(3)
  local sites = []
  if (ok.area() < count) return sites
  ok.placePoints(count, @(x, z) sites.append([x, z]))
  return sites
}

// Builds one settlement; labels its cells in `owners` with its number.
function build_settlement(x, z, label, owners) {
  if (!test_circle_mark(x, z, SETTLE_RADIUS, MARK_HOUSE, 0)) return false
  local plane = calc_ground_plane_in_ellipse(x, z, 1.0, 0.0, SETTLE_RADIUS, SETTLE_RADIUS * 0.7)
  local y = get_average_circle_height(x, z, SETTLE_RADIUS * 0.5)
  flatten_circle(x, z, SETTLE_RADIUS, y, 1.0, 2.0)
  local kinds = ["hut", "tower", "wall", "hut"]
  local spots = [[-4, -4], [1, -3], [-3, 3], [3, 2]]
  local placed = BitMap(0)
  foreach (i, spot in spots) {
    local orient = (get_noise_hash2(x + i, z) + i) & 7
    local bx = x + spot[0], bz = z + spot[1]
    local footprint = make_building_mask(kinds[i], bx, bz, orient)
    if (footprint == null || placed.testOverlap(footprint, 0, 0) > 0) continue
    if (place_building(bx, bz, orient, y, kinds[i])) placed.bitwiseInplace(footprint, 14, 0, 0)
  }
  local bounds = placed.bounds()
  for (local cz = 0; cz < bounds[3]; cz++)
    for (local cx = 0; cx < bounds[2]; cx++)
      if (placed.get(bounds[0] + cx, bounds[1] + cz)) owners.set(bounds[0] + cx, bounds[1] + cz, label)
  mark_circle(x, z, SETTLE_RADIUS, MARK_PLACE, 0)
  return getz(plane) == getz(plane)
}

// The player starts looking north (+z) with open water in sight: just south
// of a settlement if water shows beyond it, else anywhere on dry, gentle land
// from which it shows.

const START_EYE = 1.7     // the eye above the land
const VIEW_REACH = 80     // how far north water may lie
const VIEW_SPREAD = 6     // the side rays' distance from the middle one
const VIEW_LANE = 4       // half the width of the lane kept free of objects

// The nearest distance north of (x, z) at which the eye sees water over the
// land before it, 0 for none within the reach. Lava and land hide it alike.
function water_seen(land, fluid, x, z) {
  local eye = land.getraw(x, z) + START_EYE, steepest = -1.0e9
  for (local d = 1; d <= VIEW_REACH; d++) {
    local depth = fluid.getraw(x, z + d)
    local rise = (land.getraw(x, z + d) + fabs(depth) - eye) / d
    if (depth > 0.05 && rise >= steepest) return d
    if (rise > steepest) steepest = rise
  }
  return 0
}

// Where water shows on the middle ray and on both sides of it, its distance.
function water_view(land, fluid, x, z) {
  local d = water_seen(land, fluid, x, z)
  if (d == 0 || water_seen(land, fluid, x - VIEW_SPREAD, z) == 0 || water_seen(land, fluid, x + VIEW_SPREAD, z) == 0)
    return 0
  return d
}

function start_ok(slope, x, z) {
  return slope.getraw(x, z) > 0.85 && test_circle_mark(x, z, 1.5, MARK_PLACEMENT | MARK_WATER, 0)
}

// A start with its view as [x, z, distance to the water], or null.
function view_start(candidates) {
  local land = HmapMask.fromHeight(), fluid = HmapMask.fromWater(), slope = HmapMask.fromSlope()
  foreach (c in candidates) {
    if (!start_ok(slope, c[0], c[1])) continue
    local d = water_view(land, fluid, c[0], c[1])
    if (d > 0) return [c[0], c[1], d]
  }
  return null
}

function near_settlements(sites) {
  local spots = []
  foreach (site in sites)
    for (local back = 0; back <= 24; back += 6)
      foreach (dx in [0, -6, 6])
        spots.append([site[0] + dx, (site[1] - SETTLE_RADIUS - 4 - back).tointeger()])
  return spots
}

function on_grid(step) {
  local spots = []
  for (local z = step / 2; z < 512; z += step)
    for (local x = step / 2; x < 512; x += step) spots.append([x, z])
  return spots
}

// No grown thing stands between the start and its water.
function keep_view_clear(start) {
  local x = start[0], z = start[1]
  mark_rect(x - VIEW_LANE, z, x + VIEW_LANE, z + start[2], MARK_OBJ, 0)
}

function place_start(sites) {
  local start = view_start(near_settlements(sites))
  if (start == null) start = view_start(on_grid(8))
  if (start == null) {
    debug("no start with water in view")
    if (sites.len() > 0) set_player_pos(make4f(sites[0][0], 0.0, sites[0][1] - SETTLE_RADIUS - 4.0, 1.0))
    return
  }
  keep_view_clear(start)
  set_player_pos(make4f(start[0], 0.0, start[1], 1.0))
}

function settle(count) {
  local owners = IntMap(0)
  local built = []
  foreach (i, site in building_sites(count))
    if (build_settlement(site[0], site[1], i + 1, owners)) built.append(site)
  settlements_built <- built.len()
  settlement_owners <- owners
  place_start(built)
}

function mark_world() {
  // A clearing kept free of objects around the start, and a light tint of
  // flowers on the grass.
  local p = get_player_pos()
  mark_rect(getx(p).tointeger() - 3, getz(p).tointeger() - 3, getx(p).tointeger() + 3, getz(p).tointeger() + 3,
            MARK_OBJ, 0)
  if (!test_rect_mark(getx(p).tointeger() - 3, getz(p).tointeger() - 3, getx(p).tointeger() + 3,
                      getz(p).tointeger() + 3, MARK_OBJ, MARK_OBJ))
    debug("start clearing not marked")
  local meadow = BitMap.makeCircle(getx(p), getz(p), 30.0)
  local flowers = meadow.randomFill(getx(p).tointeger(), getz(p).tointeger(), 400)
  add_grass_by_slope(0xffe8d870, 0.3, 0.9, 0.2, flowers)
}
