/*
 * Steers a camera by itself over the terrain. Each step puts back exact angles, moves along the
 * forward axis, eases pitch and heading towards targets from the terrain and a noise curve, then
 * lifts the camera clear of the ground. Frames in between write interpolated angles into the free
 * camera, which supplies position and matrix. Reset comes first, since angles and rates carry over
 * between steps.
 */
#include "showoffCamera.h"

#include <algorithm>
#include <cmath>

#include "freeCamera.h"
#include "hmQueries.h"
#include "misc/qy_noise.h"
#include "misc/qy_random.h"
#include "sceneView.h"

float showoff_ha, showoff_ha_prev;
float showoff_va, showoff_va_prev;
float showoff_ha_rate, showoff_va_rate;
float showoff_phase;

namespace {
const float fly_speed = 10;
const float probe_ahead = 10, probe_below = 5, probe_half_size = 10, probe_floor = -10;
const float turn_per_noise = 0.04f, rate_smoothing = 0.2f, bank_per_rate = -10;
const float clearance = 0.5f;

// The highest surface, water and lava included, in the square around pos, measured from pos.y.
float surface_above(__m128 pos, float halfSize) { return getx(HeightmapData::calcSquareDepth(pos, halfSize, true)); }

float heading_target(float phase) {
  // noise1(u) plus five octaves at half the amplitude and 2x + 0.5 each.
  return fractal_noise1(game_noise, 6, phase * 0.1f, 0.5f, nullptr) * turn_per_noise;
}

// Pitch towards the terrain ahead when it rises above the probe or falls far below it.
float pitch_target(__m128 forward) {
  __m128 probe = freeCamPos + probe_ahead * forward - make_vec4(0, probe_below, 0, 0);
  float d = surface_above(probe, probe_half_size);
  if (d <= 0 && d >= probe_floor) return 0;
  // In level flight, ground 2 above the probe gives atan2(2, 10), about 0.2 radians up. Ground 15
  // below it counts as 10, which limits the descent to 45 degrees. The present pitch is subtracted
  // because the result is a turn, not an angle.
  float y = std::max(d, probe_floor) + probe_ahead * gety(forward);
  return std::atan2(y, probe_ahead) - freeCamVA;
}

// The target is clamped, so a rate starting at 0 stays within limit: 0.025 radians per step at dt
// 0.05.
void approach(float& rate, float& angle, float target, float limit) {
  rate += (std::clamp(target, -limit, limit) - rate) * rate_smoothing;
  angle += rate;
}

void keep_clearance() {
  __m128 below = freeCamPos - make_vec4(0, clearance, 0, 0);
  float d = surface_above(below, clearance);
  if (d > 0) freeCamPos = freeCamPos + make_vec4(0, d, 0, 0);
}

float wrap_coord(float v) {
  // Adding 16 keeps the fraction positive for v above -8192: -100 gives about 15.805, and 0.805 *
  // 512 is 412.
  float w = v / 512 + 16;
  return (w - std::trunc(w)) * 512;
}

void wrap_position() {
  alignas(16) float p[4];
  _mm_store_ps(p, freeCamPos);
  freeCamPos = make_vec4(wrap_coord(p[0]), p[1], wrap_coord(p[2]), p[3]);
}
}  // namespace

void reset_showoff_camera() {
  freeCamPosPrev = freeCamPos;
  showoff_ha = showoff_ha_prev = freeCamHA;
  showoff_va = showoff_va_prev = freeCamVA;
  freeCamBank = 0;
  showoff_ha_rate = showoff_va_rate = 0;
  showoff_phase = RndGen::frand(render_rnd_seed) * 1000;
}

void update_showoff_camera(float dt) {
  store_prev_camera_state(dt);
  // Frames left interpolated angles in the free camera; the step must start from the exact ones.
  showoff_ha_prev = freeCamHA = showoff_ha;
  showoff_va_prev = freeCamVA = showoff_va;
  showoff_phase += dt;
  Matrix44 m;
  calc_free_cam_tm(&m, dt);
  freeCamPos = freeCamPos + fly_speed * dt * m.r[2];
  float limit = dt / 2;
  approach(showoff_va_rate, showoff_va, pitch_target(m.r[2]), limit);
  approach(showoff_ha_rate, showoff_ha, heading_target(showoff_phase), limit);
  freeCamBank = bank_per_rate * showoff_ha_rate;
  keep_clearance();
  wrap_position();
  calc_free_cam_tm(&cur_view_itm, dt);
}

void render_showoff_camera(float t) {
  freeCamHA = showoff_ha_prev + (showoff_ha - showoff_ha_prev) * t * 20;
  freeCamVA = showoff_va_prev + (showoff_va - showoff_va_prev) * t * 20;
}
