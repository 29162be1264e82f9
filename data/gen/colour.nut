// Ground colours: four palette colours weighted by height, noise-tinted on full
// worlds, then grass on the gentle dry slopes.

function height_weights(x) {
  local low = x < 0.3 ? 1.0 - x / 0.3 : 0.0
  local high = x > 0.75 ? (x - 0.75) / 0.25 : 0.0
  local rock = x > 0.45 && x < 0.9 ? 0.6 : 0.0
  return [low, 1.0 - low - high, rock, high]
}

function colour_land(pal, name) {
  recolor_by_height(ColorRamp(height_weights), HmapMask.fromHeight())
  recolor_land4(pal.low, pal.grass, pal.rock, pal.high)
  if (name != "main_menu") {
    local sandy = FloatRamp(@(x) x < 0.5 ? 0.0 : (x - 0.5) * 2.0)
    repaint_land(function(x, z, color, top) {
      local n = tiled_fractal_noise2(x / 32.0, z / 32.0, 16, 3, sandy, 0.5)
      return [lerpcolor(color, pal.sand, n * 0.6), top]
    })
  }
}

function add_grass(pal) {
  add_grass_by_slope(pal.grass, 0.7, 0.92, 0.08, null)
}

// The sun's height wanders with the seed's noise.
function place_sun() {
  local h = 0.5 + 0.3 * fractal_noise1(noise1(get_noise_hash1(7) * 0.1) * 4.0, 3, null, 0.5)
  local a = tiled_noise2(1.5, 2.5, 8.0) * 3.1415927
  set_sun_dir(norm3(make4f(cos(a), h, sin(a), 0.0)))
}
