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

// The player starts south of a settlement, looking north (+z) across it; of
// the settlements, the first with water in sight beyond it.
function start_site(sites) {
  foreach (site in sites)
    for (local d = 24; d <= 120; d += 8)
      if (!test_circle_mark(site[0], site[1] + d, 1.0, MARK_WATER, 0)) return site
  return sites[0]
}

function place_start(site) {
  local z = site[1] - SETTLE_RADIUS - 4.0
  if (!test_circle_mark(site[0], z, 1.5, MARK_WATER, 0)) z = site[1]
  set_player_pos(make4f(site[0], 0.0, z, 1.0))
}

function settle(count) {
  local owners = IntMap(0)
  local built = []
  foreach (i, site in building_sites(count))
    if (build_settlement(site[0], site[1], i + 1, owners)) built.append(site)
  settlements_built <- built.len()
  settlement_owners <- owners
  if (built.len() > 0) place_start(start_site(built))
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
