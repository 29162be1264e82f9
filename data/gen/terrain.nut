// Land shapes: layered generators, float masks blended and stamped onto the
// land, faults and craters, droplet erosion.

function ground_ramp(pal) {
  return ColorRamp(@(x) lerpcolor(pal.low, pal.grass, x))
}

function shape_base_land(size, pal) {
  reseed_noise()
  add_simplex_noise(0.0, 10.0, 128, 5, 0.5)
  add_voronoi_hills(size.hills, 0.0, 6.0, 0.7)
  add_fast_noise(0.0, 2.5, ground_ramp(pal), 140, 0.55)
  gen_voronoi_faults(4, 0.0, 2.0, 0.4, 32, 3, 2.0)
}

// Float masks from every generator, mixed and cut into terraces by a mosaic.
function shape_with_masks(size) {
  local hills = HmapMask.fromVoronoiHills(size.hills, 0.0, 3.0, 0.5)
  local faults = HmapMask.fromVoronoiFaults(6, 0.0, 2.0, 0.3, 16, 2, 1.5)
  local blend = HmapMask.fromSimplexNoise(1.0, 96.0, 3, FloatRamp.linear(0.0, 1.0), 0.5)
  local mixed = HmapMask.fromMinMax(hills, faults, blend, 1.0, 0.0)
  local terraces = mixed.voronoiMosaic(24, 0.6, 0.3)
  apply_height_mask(terraces, null)
  local ripples = HmapMask.fastNoise(0.6, 0.5)
  local range = ripples.calcMinMax()
  apply_height_mask(ripples, @(h, v) h + (v - range[0]) * 0.5)
  local lo = HmapMask(-2.0), hi = HmapMask.fromHeight()
  hi.processRect(200, 200, 263, 263, @(x, z, v) v < 4.0 ? 4.0 : v)
  apply_minmax_height_masks(lo, hi)
  recenter_hmap()
}

function add_faults_and_craters(pal) {
  local dir = make_dir_xz(rndf(0.0, 6.2831853))
  gen_fault(rndf(0, 512), rndf(0, 512), getx(dir), getz(dir), 3.0, 0.0, 0.4, null)
  local cliff = ColorRamp.linear(pal.rock, pal.sand)
  gen_fault(rndf(0, 512), rndf(0, 512), getz(dir), -getx(dir), 2.0, 1.0, 0.3, cliff, true)
  for (local i = 0; i < 3; i++) gen_crater(rndf(0, 512), rndf(0, 512), rndf(12, 30), rndf(1.5, 4.0))
}

// Droplet erosion whose deposits age toward sand and rock; shows its progress.
function erode_land(droplets, pal) {
  local done = 0
  gen_droplet_erosion(droplets, {
    Kq = 8.0, Kr = 0.7, Kd = 0.03,
    periodStep = 2000,
    reactions = [
      [[1, 1, 1, 1], rgba(pal.sand), 0.02],
      [0.5, make4f(0.4, 0.38, 0.35, 1.0), 0.01]
    ],
    onPeriod = function() {
      done += 2000
      show_progress("eroding", done.tofloat() / droplets)
    }
  })
}

// A palette colour as the vector the erosion reactions take.
function rgba(c) {
  return lerpcolor(c, c, 0.0)
}

// Ridges along the skeleton of the rocky areas; full worlds add the exact
// skeleton of a blobby highland mask, where its passes stay few.
function raise_ridges(size) {
  local slope = HmapMask.fromSlope()
  local rocky = BitMap(0)
  slope.processAll(function(x, z, v) {
    if (v < 0.75) rocky.set(x, z, true)  // the up component of the normal
    return v
  })
  rocky = rocky.expand(2).erode(1)
  if (rocky.area() == 0) return
  blend_ridges(fast_skeleton_map(rocky, 0.2), 0.3)
  if (!size.exactSkeleton) return
  local highland = HmapMask.fromSimplexNoise(1.0, 48.0, 2, null, 0.5)
  local blobs = BitMap(0)
  highland.processRect(0, 0, 511, 511, function(x, z, v) {
    if (v > 0.15) blobs.set(x, z, true)
    return v
  })
  if (blobs.area() > 0) blend_ridges(make_skeleton_map(blobs, 0.1), 0.15)
}

// Clamps the land between two ridge profiles along a skeleton's high values.
function blend_ridges(skeleton, slope) {
  local low = HmapMask.fromHeight(), high = HmapMask.fromHeight()
  apply_geo_skeleton(low, high, skeleton, {
    blendMin = 0.3, blendMax = 0.9,
    minF = slope * 0.3, minC = 0.0, minM = -100.0,
    maxF = slope, maxC = 3.0, maxM = -100.0
  })
  apply_minmax_height_masks(low, high)
}
