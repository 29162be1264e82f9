// Land shapes: the broad forms first (rolling ground, a few large hills, a
// range raised along the skeleton of a blob mask), then erosion, then the
// small detail. Heights are in cells; a walker climbs slopes under 30 degrees.

// Rolling ground with a few large hills standing on it; plains and valleys
// lie where neither reaches.
function shape_hills(r) {
  reseed_noise()
  add_simplex_noise(0.0, r.roll, 4, 4, 0.5)
  add_voronoi_hills(3, r.hills * 0.4, r.hills, 0.85)
}

// A mountain range: the land rises toward the skeleton of a few broad blobs,
// so the crest follows their middle and the flanks keep a walkable slope.
function raise_range(r) {
  local highland = HmapMask.fromSimplexNoise(1.0, 2.0, 2, null, 0.5)
  local blobs = BitMap(0)
  highland.processAll(function(x, z, v) {
    if (v > 0.35) blobs.set(x, z, true)
    return v
  })
  if (blobs.area() == 0) return
  local low = HmapMask.fromHeight(), high = HmapMask.fromHeight()
  local skeleton = r.exactRange ? make_skeleton_map(blobs, 0.1) : fast_skeleton_map(blobs, 0.2)
  apply_geo_skeleton(low, high, skeleton, {
    blendMin = 0.0, blendMax = 0.25,
    minF = r.range, minC = 0.0, minM = -100.0,
    maxF = 100.0, maxC = 100.0, maxM = 100.0
  })
  apply_minmax_height_masks(low, high)
}

// Terraced mesas: plateaus between warped cliffs, their tops tilted into
// facets by a mosaic, raised where a broad noise field allows.
function raise_mesas(r) {
  local plateaus = HmapMask.fromVoronoiFaults(6, 0.0, r.mesas, 0.3, 8, 3, 0.8)
  local facets = plateaus.voronoiMosaic(24, 0.7, 4.0)
  local where = HmapMask.fromSimplexNoise(1.0, 4.0, 1, FloatRamp.linear(0.0, 1.0), 0.5)
  apply_height_mask(HmapMask.fromMinMax(HmapMask(0.0), facets, where, 1.0, 0.0), null)
}

// The arena's ground: an island of plateaus and ridges, cut by one fault,
// its coast a roughened circle beyond which the land falls under the sea.
function shape_arena(r) {
  reseed_noise()
  add_simplex_noise(0.0, r.roll, 4, 3, 0.5)
  gen_voronoi_faults(5, 0.0, r.hills, 0.2, 8, 3, 0.5)
  local ring = HmapMask.fromVoronoiHills(2, r.hills * 0.5, r.hills, 0.7)
  apply_height_mask(ring, @(h, v) h + v * 0.6)
  local dir = make_dir_xz(rndf(0.0, 6.2831853))
  gen_fault(256.0 + rndf(-40, 40), 256.0 + rndf(-40, 40), getx(dir), getz(dir), r.hills * 0.25, 0.5, 0.4, null)
  local wobble = HmapMask.fromSimplexNoise(1.0, 4.0, 3, null, 0.5), island = BitMap(0)
  wobble.processAll(function(x, z, v) {
    local dx = x - 256.0, dz = z - 256.0
    if (dx * dx + dz * dz < r.island * r.island * (1.0 + 0.6 * v)) island.set(x, z, true)
    return v
  })
  sink_beyond(island, 0.3)
}

// A bay around the world's corner, where the main menu's camera starts: the
// land falls toward it from all sides.
function sink_bay(r) {
  sink_beyond(BitMap.makeCircle(0.0, 0.0, r.bay).inverse(), 0.5)
}

// Caps the land by a slope falling away from the mask's edge, so that only
// the mask stands out of the low ground.
function sink_beyond(island, slope) {
  local dist = fast_skeleton_map(island, 0.3)
  local top = HmapMask.fromHeight().calcMinMax()[1]
  local cap = HmapMask.fromMinMax(HmapMask(top), HmapMask(top + 1.0), dist, slope, 0.0)
  apply_minmax_height_masks(HmapMask(-1000.0), cap)
}

// Droplet erosion: valleys carved down the slopes, their floors tinted by the
// sediment, which ages toward sand; shows its progress.
function erode_land(droplets, pal) {
  local done = 0
  gen_droplet_erosion(droplets, {
    Kq = 16.0, Kr = 0.7, Kd = 0.05, Ki = 0.3, minSlope = 0.02,
    periodStep = 5000,
    reactions = [
      [[1, 1, 1, 1], rgba(pal.sand), 0.02],
      [0.5, make4f(0.4, 0.38, 0.35, 1.0), 0.01]
    ],
    onPeriod = function() {
      done += 5000
      show_progress("eroding", done.tofloat() / droplets)
    }
  })
  show_progress("eroding", 1.0)  // the last period ends short of the count unless it divides it
}

// A palette colour as the vector the erosion reactions take.
function rgba(c) {
  return lerpcolor(c, c, 0.0)
}

// Bumps too small to change the land's shape, so that it does not look
// machined; rough worlds take the cheaper fast noise as well.
function add_detail(r, pal) {
  add_simplex_noise(0.0, r.detail, 64, 2, 0.5)
  if (!r.rough) return
  local ripples = HmapMask.fastNoise(0.6, 0.5)
  local range = ripples.calcMinMax()
  apply_height_mask(ripples, @(h, v) h + (v - range[0]) * r.detail)
  add_fast_noise(0.0, r.detail * 0.3, ColorRamp(@(x) lerpcolor(pal.rock, pal.grass, x)), 40, 0.55)
}
