// Ground colours from the palette, so the land reads by its colours: sand on
// the shore, rock on the steep slopes and the upland, the high colour on the
// tops; on the gentle slopes below the tops a cover of the low colour on the
// lowland and of grass above it.

// Heights that part the colour bands: shore (top of the beach), upland (top
// of the lowland), tops (where the high colour starts).
function colour_bands(seaLevel, beach, lowland, tops) {
  local range = HmapMask.fromHeight().calcMinMax()
  local rise = range[1] - seaLevel
  return { lowest = range[0], highest = range[1], shore = seaLevel + beach,
           upland = seaLevel + rise * lowland, tops = seaLevel + rise * tops }
}

// Four weights for sand, low, rock and high by height, x from the lowest land
// (0) to the highest (1), as recolor_land4 mixes them.
function ground_weights(b) {
  local span = b.highest - b.lowest
  local shore = (b.shore - b.lowest) / span, upland = (b.upland - b.lowest) / span
  local tops = (b.tops - b.lowest) / span
  return function(x) {
    local sand = x < shore ? 1.0 : x < shore + 0.02 ? (shore + 0.02 - x) / 0.02 : 0.0
    local high = x > tops ? (x - tops) / (1.0 - tops) : 0.0
    local rock = x > upland ? 1.0 - high : 0.0
    return [sand, 1.0 - sand - rock - high, rock, high]
  }
}

function colour_ground(pal, bands) {
  recolor_by_height(ColorRamp(ground_weights(bands)), HmapMask.fromHeight())
  recolor_land4(pal.sand, pal.low, pal.rock, pal.high)
}

// Covers on the gentle slopes, strongest where it is flattest: the low
// colour below the tops, then grass over it above the lowland.
function lay_cover(pal, bands) {
  local below = BitMap(0), upland = BitMap(0)
  HmapMask.fromHeight().processAll(function(x, z, h) {
    if (h < bands.tops) {
      below.set(x, z, true)
      if (h > bands.upland) upland.set(x, z, true)
    }
    return h
  })
  add_grass_by_slope(pal.low, 0.95, 0.9, 0.12, below)
  add_grass_by_slope(pal.grass, 0.95, 0.9, 0.12, upland.expand(2))
}

// Fields of sand-coloured ground in the grass: broad noise, so lighter and
// darker ground lie side by side.
function vary_ground(pal) {
  local sandy = FloatRamp(@(x) x < 0.5 ? 0.0 : (x - 0.5) * 2.0)
  repaint_land(function(x, z, color, top) {
    local n = tiled_fractal_noise2(x / 64.0, z / 64.0, 8, 2, sandy, 0.5)
    return [color, lerpcolor(top, pal.sand, n * 0.4)]
  })
}

// The sun's height wanders with the seed's noise.
function place_sun() {
  local h = 0.5 + 0.3 * fractal_noise1(noise1(get_noise_hash1(7) * 0.1) * 4.0, 3, null, 0.5)
  local a = tiled_noise2(1.5, 2.5, 8.0) * 3.1415927
  set_sun_dir(norm3(make4f(cos(a), h, sin(a), 0.0)))
}
