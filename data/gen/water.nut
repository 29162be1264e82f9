// Water and lava: a sea up to the level below which a given share of the land
// lies (inland hollows under it become lakes), a lake carved into the
// highland along the distance field of its outline, and lava pools in craters.

// The height below which about `share` of the cells lie, from an even sample.
function height_at_share(share) {
  local land = HmapMask.fromHeight(), sample = []
  for (local z = 3; z < 512; z += 8)
    for (local x = 5; x < 512; x += 8) sample.append(land.getraw(x, z))
  sample.sort()
  return sample[(share * (sample.len() - 1)).tointeger()]
}

// Water up to the level on every cell below it; the beach band above it is
// flooded for a moment so that the cover laid in between leaves it bare.
function fill_sea(level, beach, lay_cover) {
  add_lake_fluid(BitMap(1), level + beach, false)
  lay_cover()
  apply_water_mask(null, @(d) d > beach ? d - beach : 0.0)
  mark_water(0.05, MARK_WATER, 0)
}

function lake_outline(cx, cz, r) {
  local lake = BitMap.makeCircle(cx, cz, r)
  lake.randomExpand(r.tointeger() * 6, 40, r * 0.6)
  return lake.floodFillMask(cx.tointeger(), cz.tointeger())
}

// Carves the lake's bed; returns the fill to pour into it once the sea is in,
// whose passing flood would otherwise lower it.
function carve(lake, depthScale, lava) {
  local dist = fast_skeleton_map(lake, 0.1)
  local a = HmapMask.fromHeight(), b = HmapMask.fromHeight()
  local level = carve_lake(a, b, lake, dist, depthScale)
  apply_minmax_height_masks(a, b)
  return { lake = lake, level = level + (lava ? 0.3 : 0.8), lava = lava }
}

function pour(fills) {
  foreach (f in fills) add_lake_fluid(f.lake, f.level, f.lava)
}

// The highest of a few random spots; the centre of a highland lake or crater.
function high_spot(tries) {
  local land = HmapMask.fromHeight(), best = null
  for (local i = 0; i < tries; i++) {
    local x = rndf(0, 512), z = rndf(0, 512)
    if (best == null || land.get(x, z) > land.get(best[0], best[1])) best = [x, z]
  }
  return best
}

function highland_lake() {
  local spot = high_spot(6)
  return carve(lake_outline(spot[0], spot[1], 14.0), 0.3, false)
}

// Lava in a crater on high ground, away from the sea.
function lava_pool() {
  local spot = high_spot(8)
  local r = rndf(10.0, 16.0)
  gen_crater(spot[0], spot[1], r, 0.4)
  return carve(lake_outline(spot[0], spot[1], r * 0.5), 0.2, true)
}
