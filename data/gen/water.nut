// Lakes carved along a distance field of their outline, a lava pool, and the
// sea level with its marks.

function lake_outline(cx, cz, r) {
  local lake = BitMap.makeCircle(cx, cz, r)
  lake.randomExpand(r.tointeger() * 6, 40, r * 0.6)
  return lake.floodFillMask(cx.tointeger(), cz.tointeger())
}

function carve_and_fill(lake, lava, pal) {
  local dist = fast_skeleton_map(lake, 0.1)
  local a = HmapMask.fromHeight(), b = HmapMask.fromHeight()
  local level = carve_lake(a, b, lake, dist, 0.4)
  apply_minmax_height_masks(a, b)
  add_lake_fluid(lake, level + (lava ? 0.3 : 0.8), lava)
  return level
}

function make_lakes(pal) {
  local water = lake_outline(rndf(0, 512), rndf(0, 512), 20.0)
  carve_and_fill(water, false, pal)
  local lava = lake_outline(rndf(0, 512), rndf(0, 512), 8.0)
  if (water.testOverlap(lava, 0, 0) == 0) carve_and_fill(lava, true, pal)
  // A shallow sea over the lowest land.
  local sea = HmapMask.fromHeight()
  local range = sea.calcMinMax()
  local seaLevel = range[0] + (range[1] - range[0]) * 0.08
  sea.processAll(@(x, z, h) h < seaLevel ? seaLevel - h : 0.0)
  apply_water_mask(sea, null)
  apply_water_mask(null, @(d) d > 6.0 ? 6.0 : d)
  mark_water(0.05, MARK_WATER, 0)
}
