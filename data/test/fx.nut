// Sample effects: a few named bursts the game logic can call by name with
// call_fx_script(name, pos, dir, colour, strength), and a slow ember drift
// driven by the per-step hook. Cells are 64 texels, eight to a row; row 0 of
// the glow atlas is the trail ribbon, so glow particles use rows 1 to 3 (8 a
// soft light, 9 a spark, 10 a flame, 11 a ring).

local fade = ColorRamp.fadeInOut(0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0.1, 0.6)
local fire = ColorRamp(function(x) {
  return vec4f(1.0, 0.9 - 0.7 * x, 0.3 - 0.3 * x, x < 0.1 ? x * 10 : 1.0 - x)
})
local grow = FloatRamp.linear(0.5, 3.0)
local spin = FloatRamp(function(x) { return x * x * 6.28 })

local function params(life, size, cell, color, colorAnim, sizeAnim, rollAnim) {
  return {
    accel = vec4f(0, -2, 0, 0), life = life, delay = 0, size = size,
    mapU = (cell % 8) * 64, mapV = (cell / 8) * 64, mapSize = 64,
    startRoll = 0, rollScale = 1,
    colorAnim = colorAnim, sizeAnim = sizeAnim, rollAnim = rollAnim,
    color = color
  }
}

function spark_burst(pos, dir, color, strength) {
  local n = (8 * strength).tointeger()
  for (local i = 0; i < n; i++) {
    local vel = dir * 3.0 + vector_in_sphere(frnd(), frnd(), frnd()) * 2.0
    local p = params(0.6 + 0.4 * frnd(), 0.2, 9, color, fade, null, null)
    p.delay = 0.02 * i
    add_glow_particle(pos, vel, p)
  }
}

function smoke_puff(pos, dir, color, strength) {
  local p = params(2.5, 0.8 * strength, 9, 0x80606060, fade, grow, spin)
  p.accel = vec4f(0, 0.4, 0, 0.5)
  add_blend_particle(pos, dir * 0.5, p)
}

function fire_ball(pos, dir, color, strength) {
  for (local i = 0; i < 5; i++)
    add_glow_particle(pos, dir + vector_in_sphere(frnd(), frnd(), frnd()) * 0.3, params(0.8, 0.6 * strength, 10, color, fire, grow, null))
}

local ember_time = 0.0
function update_fx(dt) {
  ember_time += dt
  if (ember_time < 0.5) return
  ember_time = 0.0
  local p = params(3.0, 0.15, 8, vec4f(1, 0.5, 0.1, 1), fade, null, null)
  p.accel = vec4f(0, 0.2, 0, 0)
  add_glow_particle(vec4f(256, 10, 256, 1), vec4f(0, 0.5, 0, 0), p)
}
